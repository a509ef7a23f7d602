// The owning vector, the owning string-keyed hash table, the option table
// and the environment lookup.
#include "foundation/zuhash.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// Holds owned objects in two containers, an array of pointers and a table of chained buckets, and
// looks names up in the process environment. A stored object belongs to its container, which
// deletes it on replacement, removal or destruction; when storing fails, the caller still owns it.
// Vector growth goes through grow, and table changes go through put_, where a null value means
// removal. Walks and copies of a table use Each, which follows one chain to its end before seeking
// the next bucket.
ZuHash properties(256);

// ---- ZuVector ---------------------------------------------------------------

namespace {

// Vectors grow by 10 slots at a time; realloc moves big blocks by remapping,
// so even 200,000 appends stay linear (see bench/string_bench.cpp).
constexpr int kStep = 10;

int naturalOrder(const void *x, const void *y) {
  // qsort passes the addresses of two slots, so each is dereferenced once to reach the object.
  const ZuObject *a = *static_cast<ZuObject *const *>(x);
  const ZuObject *b = *static_cast<ZuObject *const *>(y);
  const ZuSortable *sa = a ? a->sortable() : nullptr;
  const ZuSortable *sb = b ? b->sortable() : nullptr;
  // Nulls and objects without an order count as equal and sort to the front, whereas
  // sort(ZuComparer &) puts nulls last.
  if (!sa && !sb) return 0;
  if (!sa) return -1;
  if (!sb) return 1;
  return sa->compare(*sb);
}

}  // namespace

ZuVector::~ZuVector() {
  for (int i = 0; i < count; ++i) delete array[i];
  std::free(array);
}

int ZuVector::grow(int n) {
  if (capacity >= n) return 0;
  if (static_cast<std::size_t>(n) > SIZE_MAX / sizeof(ZuObject *)) return -1;
  void *block = std::realloc(array, static_cast<std::size_t>(n) * sizeof(ZuObject *));
  if (!block) {
    // realloc leaves the old block alone when it fails, so array and capacity still describe a
    // valid vector.
    countAllocationFailure();
    return -1;
  }
  array = static_cast<ZuObject **>(block);
  std::fill(array + capacity, array + n, nullptr);
  capacity = n;
  return 0;
}

int ZuVector::append(ZuObject *p) {
  if (!p) return -2;
  // Counting one slot extra keeps a null after the last element: with capacity 10 the ninth append
  // still fits, and the tenth grows the array to 20.
  while (count + 1 >= capacity) {
    if (grow(capacity + kStep) < 0) return -1;
  }
  array[count++] = p;
  return 0;
}

ZuObject *ZuVector::pop() {
  if (count <= 0) return nullptr;
  ZuObject *p = array[--count];
  array[count] = nullptr;
  return p;
}

ZuObject *ZuVector::removeAt(int i) {
  if (i < 0 || i >= count) return nullptr;
  ZuObject *p = array[i];
  std::memmove(array + i, array + i + 1, (count - i - 1) * sizeof(ZuObject *));
  // The move leaves a second copy of the last pointer in this slot; clearing it restores the null
  // end.
  array[--count] = nullptr;
  return p;
}

void ZuVector::erase() {
  for (int i = 0; i < count; ++i) {
    delete array[i];
    array[i] = nullptr;
  }
  count = 0;
}

void ZuVector::sort() {
  if (array && count > 1) std::qsort(array, count, sizeof(ZuObject *), naturalOrder);
}

void ZuVector::sort(ZuComparer &c) {
  if (!array || count <= 1) return;
  // a goes before b when b must come after a; nulls go to the end. A stable
  // merge sort never runs past the array, even for an inconsistent comparer.
  std::stable_sort(array, array + count, [&c](const ZuObject *a, const ZuObject *b) {
    // Nothing goes after a null here, so two nulls compare as equal, as the sort requires.
    if (!a) return false;
    if (!b) return true;
    return c(b, a) > 0;
  });
}

// Only neighbours are compared, so equal elements must already be adjacent, as after sort().
void ZuVector::uniq() {
  if (!array || count <= 1) return;
  while (count > 1 && !array[0]) removeAt(0);
  const ZuSortable *kept = array[0] ? array[0]->sortable() : nullptr;
  if (!kept) return;
  for (int i = 1; i < count;) {
    const ZuSortable *s = array[i] ? array[i]->sortable() : nullptr;
    if (!s || kept->compare(*s) == 0) {
      // The next element slides into slot i, so i stays put. kept remains valid because only later
      // objects are deleted.
      deleteAt(i);
    } else {
      kept = s;
      ++i;
    }
  }
}

ZuObject *ZuVector::clone() const {
  ZuVector *v = new ZuVector;
  for (int i = 0; i < count; ++i) {
    // append refuses null, so empty slots are skipped and the copy can be shorter.
    ZuObject *c = array[i] ? array[i]->clone() : nullptr;
    if (c && v->append(c) < 0) delete c;
  }
  return v;
}

// ---- ZuHash -----------------------------------------------------------------

void ZuHash::Pair::replace(ZuObject *v) {
  // Storing the pointer already held must not delete it.
  if (value_ && value_ != v) delete value_;
  value_ = v;
}

ZuHash::Each::Each(const ZuHash &h) : hash(h) { seek(); }

void ZuHash::Each::seek() {
  if (hash.table) {
    for (++index; index < hash.size; ++index) {
      if (hash.table[index]) {
        pair = hash.table[index];
        return;
      }
    }
  }
  pair = nullptr;
  index = 0;
}

ZuHash::Each &ZuHash::Each::operator++() {
  if (!pair) return *this;   // an exhausted walk stays exhausted
  // This reads the current pair, so a loop must not remove that pair before advancing.
  if (pair->next()) pair = pair->next();
  else seek();
  return *this;
}

ZuHash::ZuHash(const ZuHash &other) : ZuObject(), size(other.size) {
  for (Each e(other); e.more(); ++e) {
    // A null value must not reach put_, which would take it as a removal.
    ZuObject *v = e->value() ? e->value()->clone() : nullptr;
    if (v && put_(e->key(), v) < 0) delete v;
  }
}

ZuHash::~ZuHash() {
  if (!table) return;
  for (int i = 0; i < size; ++i) {
    for (Pair *p = table[i]; p;) {
      Pair *next = p->next();
      delete p;
      p = next;
    }
  }
  delete[] table;
  table = nullptr;   // a global table may still be asked after it is gone
}

ZuObject *ZuHash::clone() const { return new ZuHash(*this); }

int ZuHash::init() {
  if (table) return 0;
  // A bucket count of zero would make the later modulo divide by zero.
  if (size <= 0) return -1;
  table = new (std::nothrow) Pair *[size]();
  return table ? 0 : -1;
}

int ZuHash::put(const ZuString &key, ZuObject *value) {
  if (!value) return -3;
  return put_(key, value);
}

int ZuHash::remove(const ZuString &key) {
  if (table) put_(key, nullptr);
  return 0;
}

int ZuHash::put_(const ZuString &key, ZuObject *value) {
  if (init() < 0) return -1;
  // A reference to the bucket lets the code below change its head directly. For key "ab" the hash
  // goes 97, then 194 ^ 98 = 160, so with 256 buckets it lands in 160.
  Pair *&head = table[key.hashValue() % static_cast<unsigned>(size)];
  Pair *prev = nullptr;
  for (Pair *p = head; p; prev = p, p = p->next()) {
    if (std::strcmp(p->key().chars(), key.chars()) != 0) continue;
    if (value) {
      p->replace(value);
    } else {
      if (prev) prev->connect(p->next());
      else head = p->next();
      delete p;
    }
    return 0;
  }
  if (value) {
    Pair *p = new Pair(key, value);
    // After a search without a match prev is the chain's last pair, so new keys go to the end.
    if (prev) prev->connect(p);
    else head = p;
  }
  return 0;
}

ZuObject *ZuHash::get(const char *key) const {
  if (!table || !key) return nullptr;
  for (Pair *p = table[ZuString::hashValue(key) % static_cast<unsigned>(size)]; p; p = p->next()) {
    if (std::strcmp(p->key().chars(), key) == 0) return p->value();
  }
  return nullptr;
}

ZuObject *ZuHash::get(const ZuString &key) const {
  if (!table) return nullptr;
  for (Pair *p = table[key.hashValue() % static_cast<unsigned>(size)]; p; p = p->next()) {
    if (std::strcmp(p->key().chars(), key.chars()) == 0) return p->value();
  }
  return nullptr;
}

// ---- environment ------------------------------------------------------------

extern char **environ;

bool findEnvName(const char *name, ZuString &found) {
  if (!name || !*name || std::strchr(name, '=')) return false;
  // A variable set to an empty value counts as found here, while getEnv passes over it.
  if (std::getenv(name)) {
    found = name;
    return true;
  }
  ZuString upper(name);
  upper.upcase();
  if (std::getenv(upper.chars())) {
    found = upper;
    return true;
  }
  const std::size_t n = std::strlen(name);
  for (char **e = environ; e && *e; ++e) {
    if (std::strlen(*e) > n && (*e)[n] == '=' && ZuString(*e, static_cast<int>(n)).icompare(name) == 0) {
      // Takes the environment's spelling, not the caller's.
      found.assign(*e, static_cast<int>(n));
      return true;
    }
  }
  return false;
}

const char *getEnv(const char *name, const char *fallback) {
  if (!name || !*name) return nullptr;
  // Most names are asked for as they are set (PATH, HOME): no search.
  const char *v = std::getenv(name);
  if (v && *v) return v;
  ZuString upper(name);
  upper.upcase();
  v = std::getenv(upper.chars());
  if (v && *v) return v;
  // Without this, the name "A=B" would match the entry "A=B=c" in the scan below.
  if (std::strchr(name, '=')) return fallback;
  const std::size_t n = std::strlen(name);
  for (char **e = environ; e && *e; ++e) {
    // The extra 1 demands a non-empty value: "Path=" has length 5, which is not above 4 + 1, so it
    // is skipped.
    if (std::strlen(*e) > n + 1 && (*e)[n] == '=' && ZuString(*e, static_cast<int>(n)).icompare(name) == 0)
      return *e + n + 1;
  }
  return fallback;
}
