// The containers: an owning vector of object pointers and an owning
// string-keyed hash table of 256 chained buckets, the comparison functor, the
// global option table and the environment lookup.
#pragma once

#include "foundation/zustring.h"

class ZuComparer : public ZuObject {
 public:
  // Greater than 0 when a must come after b.
  virtual int operator()(const ZuObject *a, const ZuObject *b) = 0;
};

// Owns its elements; the slot after the last element is always null.
class ZuVector : public ZuObject {
 public:
  constexpr ZuVector() = default;
  explicit ZuVector(int n) { grow(n); }
  ZuVector(const ZuVector &) = delete;
  ZuVector &operator=(const ZuVector &) = delete;
  ~ZuVector() override;
  ZuObject *clone() const override;

  int grow(int n);                 // capacity >= n; 0 or -1
  int append(ZuObject *p);         // 0; -2 for null; -1 when growth failed
  int size() const { return count; }
  ZuObject *at(int i) const { return array[i]; }
  const ZuObject *const_at(int i) const { return array[i]; }
  // Element i as a string (the caller knows the vector holds strings).
  ZuString *str(int i) const { return static_cast<ZuString *>(array[i]); }
  ZuObject *top() const { return count > 0 ? array[count - 1] : nullptr; }
  ZuObject *pop();                 // the caller owns the result
  ZuObject *removeAt(int i);       // the caller owns the result; null when i >= count
  ZuObject *shift() { return removeAt(0); }
  void deleteAt(int i) { delete removeAt(i); }
  void erase();                    // deletes every element; keeps the array
  void sort();
  void sort(ZuComparer &c);
  void uniq();
  int capacityOf() const { return capacity; }

 protected:
  ZuObject **array = nullptr;
  int capacity = 0;
  int count = 0;
};

class ZuHash : public ZuObject {
 public:
  class Pair : public ZuObject {
   public:
    Pair(const ZuString &key, ZuObject *value) : key_(key.chars()), value_(value) {}
    ~Pair() override { delete value_; }
    Pair *next() const { return next_; }
    ZuString &key() { return key_; }
    const ZuString &key() const { return key_; }
    ZuObject *value() const { return value_; }
    Pair *connect(Pair *p) { Pair *old = next_; next_ = p; return old; }
    void replace(ZuObject *v);
   private:
    Pair *next_ = nullptr;
    ZuString key_;
    ZuObject *value_;
  };

  class Each : public ZuEnum {
   public:
    explicit Each(const ZuHash &h);
    Each &operator++() override;
    ZuObject *operator*() override { return pair; }
    Pair *operator->() const { return pair; }
   private:
    void seek();   // the head of the next non-empty bucket after index
    const ZuHash &hash;
    Pair *pair = nullptr;
    int index = -1;
  };

  constexpr explicit ZuHash(int buckets = 256) : size(buckets) {}
  ZuHash(const ZuHash &other);
  ZuHash &operator=(const ZuHash &) = delete;
  ~ZuHash() override;
  ZuObject *clone() const override;

  int put(const ZuString &key, ZuObject *value);   // 0; -3 for null; -1 no memory
  int remove(const ZuString &key);                 // always 0
  int put_(const ZuString &key, ZuObject *value);
  ZuObject *get(const char *key) const;
  ZuObject *get(const ZuString &key) const;
  // The value under key as a string (for tables that hold strings), or null.
  ZuString *getString(const char *key) const { return static_cast<ZuString *>(get(key)); }
  int init();
  int buckets() const { return size; }

 private:
  friend class Each;
  Pair **table = nullptr;
  int size;
};

// Options and variables ("history", "prompt", foreach variables, ...); a key is
// off while it is absent.
extern ZuHash properties;

// The environment's own name for name: name itself when it is set, else its
// upper-case form, else the first variable whose name differs from it only in
// the case of ASCII letters. False (found untouched) when none is set.
bool findEnvName(const char *name, ZuString &found);
// The value of the variable under name, else its upper-case form, else one
// whose name differs only in case: the first of them that is not empty, else
// fallback. Null for a null or empty name.
const char *getEnv(const char *name, const char *fallback = nullptr);
