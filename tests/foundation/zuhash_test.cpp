/*
 * Checks the containers ZuVector and ZuHash, the global properties table, and the environment
 * lookups getEnv and findEnvName. Ownership is followed through Counted, whose shared counter
 * rises and falls with its instances, so a test that ends above zero has lost an object. The
 * helpers strings and keys turn a container into plain std::string lists, which lets a test
 * compare contents and order in one step. The environment tests change the real environment of the
 * process, so they work on variable names of their own.
 */
#include "foundation/zuhash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Counts live instances, so that every delete can be accounted for.
struct Counted : ZuObject {
  // Goes up in the constructor and down in the destructor. Clones are made through the same
  // constructor, so they count too.
  static int live;
  int id;
  // When false, clone() returns null, which is how an element says that it cannot be copied.
  bool copyable;
  explicit Counted(int i, bool c = true) : id(i), copyable(c) { ++live; }
  ~Counted() override { --live; }
  // The copy takes the constructor's default and is copyable itself. It belongs to the caller.
  ZuObject *clone() const override { return copyable ? new Counted(id) : nullptr; }
};
int Counted::live = 0;

// Reads each element through str(), so it is meant for vectors that hold nothing but ZuString.
std::vector<std::string> strings(const ZuVector &v) {
  std::vector<std::string> out;
  for (int i = 0; i < v.size(); ++i) out.push_back(v.str(i)->chars());
  return out;
}

// Gives the keys in the order Each visits them, which is bucket order and not the order of the
// puts.
std::vector<std::string> keys(const ZuHash &h) {
  std::vector<std::string> out;
  for (ZuHash::Each e(h); e.more(); ++e) out.push_back(e->key().chars());
  return out;
}

// Returns 1 or 0 and never a negative number: "ccc" against "bb" gives 1, "bb" against "ccc" gives
// 0, the same as a tie. A sort that waited for a negative result would fail with it. The casts
// need every element to be a ZuString.
struct ByLength : ZuComparer {
  int operator()(const ZuObject *a, const ZuObject *b) override {
    // Only says "after" or nothing, as a comparer may.
    return static_cast<const ZuString *>(a)->length() > static_cast<const ZuString *>(b)->length();
  }
};

}  // namespace

// ---- ZuVector ---------------------------------------------------------------------

TEST(ZuVector, GrowsInStepsOfTenAndStaysNullTerminated) {
  ZuVector v;
  EXPECT_EQ(v.capacityOf(), 0);
  EXPECT_EQ(v.top(), nullptr);
  EXPECT_EQ(v.pop(), nullptr);
  // Null is refused with -2 and takes no slot, since null is what marks the unused slots.
  EXPECT_EQ(v.append(nullptr), -2);
  EXPECT_EQ(v.size(), 0);
  // Nine elements fill a capacity of 10 as far as it goes, because one slot must stay null behind
  // the last element. The tenth append therefore moves the capacity to 20.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(v.append(new ZuString("x")), 0);
  EXPECT_EQ(v.capacityOf(), 10);
  EXPECT_EQ(v.at(9), nullptr);
  v.append(new ZuString("y"));
  EXPECT_EQ(v.capacityOf(), 20);
  for (int i = v.size(); i < v.capacityOf(); ++i) EXPECT_EQ(v.at(i), nullptr);
  // An index equal to the size is already out of range: the answer is null, although the slot
  // exists.
  EXPECT_EQ(v.removeAt(v.size()), nullptr);
  EXPECT_EQ(v.removeAt(-1), nullptr);

  // A capacity given to the constructor is taken as it is, not rounded to a multiple of ten. With
  // 25 free slots grow(5) succeeds and changes nothing.
  ZuVector w(25);
  EXPECT_EQ(w.capacityOf(), 25);
  EXPECT_EQ(w.grow(5), 0);
  EXPECT_EQ(w.capacityOf(), 25);
}

TEST(ZuVector, ManyElementsKeepTheSlotAfterTheLastNull) {
  ZuVector v;
  for (int i = 0; i < 30000; ++i) ASSERT_EQ(v.append(new ZuString("e")), 0);
  EXPECT_GT(v.capacityOf(), v.size());
  EXPECT_EQ(v.at(v.size()), nullptr);
}

TEST(ZuVector, OwnsItsElements) {
  // The counter is shared by all tests, so the sums below hold only if it starts at zero.
  ASSERT_EQ(Counted::live, 0);
  {
    ZuVector v;
    for (int i = 0; i < 5; ++i) v.append(new Counted(i));
    EXPECT_EQ(Counted::live, 5);

    // The elements behind the gap move down, leaving ids 0, 2, 3, 4 and a null in the old last
    // slot. The count stays at 5 until the caller deletes the removed one.
    ZuObject *removed = v.removeAt(1);   // now the caller's
    EXPECT_EQ(static_cast<Counted *>(removed)->id, 1);
    EXPECT_EQ(static_cast<Counted *>(v.at(1))->id, 2);
    EXPECT_EQ(v.at(4), nullptr);
    EXPECT_EQ(Counted::live, 5);
    delete removed;

    // Unlike removeAt, deleteAt deletes the element itself: 5 less the removed one less this one
    // is 3, with ids 2, 3, 4 left.
    v.deleteAt(0);
    EXPECT_EQ(Counted::live, 3);
    // pop hands over id 4 and shift id 2, both now the caller's to delete, so id 3 remains.
    delete v.pop();
    delete v.shift();
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(static_cast<Counted *>(v.top())->id, 3);

    v.erase();
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(v.capacityOf(), 10);   // the array stays
    // Filled again after erase, so that the destructor has two elements to delete.
    v.append(new Counted(7));
    v.append(new Counted(8));
  }
  EXPECT_EQ(Counted::live, 0);   // the destructor deleted the rest
}

TEST(ZuVector, CloneCopiesWhatCanBeCopied) {
  {
    ZuVector v;
    v.append(new Counted(1));
    v.append(new Counted(2, false));
    v.append(new Counted(3));
    // The element with id 2 returns null from clone() and is left out without a gap. The copy
    // holds ids 1 and 3, which makes 3 + 2 = 5 live objects.
    ZuVector *c = static_cast<ZuVector *>(v.clone());
    ASSERT_EQ(c->size(), 2);
    EXPECT_NE(c->at(0), v.at(0));
    EXPECT_EQ(static_cast<Counted *>(c->at(1))->id, 3);
    EXPECT_EQ(Counted::live, 5);
    delete c;
    EXPECT_EQ(Counted::live, 3);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(ZuVector, SortAndUniq) {
  ZuVector v;
  for (const char *s : {"b", "a", "b", "a"}) v.append(new ZuString(s));
  // uniq compares neighbours only, so equal elements must be brought together by a sort first.
  v.sort();
  v.uniq();
  EXPECT_EQ(strings(v), (std::vector<std::string>{"a", "b"}));

  ZuVector w;
  for (const char *s : {"c", "a", "c", "c", "b", "a"}) w.append(new ZuString(s));
  w.sort();
  EXPECT_EQ(strings(w), (std::vector<std::string>{"a", "a", "b", "c", "c", "c"}));
  w.uniq();
  EXPECT_EQ(strings(w), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ZuVector, NaturalSortGathersUnorderableElementsAtTheFront) {
  {
    ZuVector v;
    v.append(new ZuString("b"));
    v.append(new Counted(1));
    v.append(new ZuString("a"));
    v.append(new Counted(2));
    v.sort();
    EXPECT_EQ(v.at(0)->sortable(), nullptr);
    EXPECT_EQ(v.at(1)->sortable(), nullptr);
    EXPECT_STREQ(v.str(2)->chars(), "a");
    EXPECT_STREQ(v.str(3)->chars(), "b");
    v.uniq();   // the first element cannot be ordered: nothing removed
    EXPECT_EQ(v.size(), 4);
  }
  EXPECT_EQ(Counted::live, 0);
  // Left unsorted on purpose: a, Counted, a, b. Once the Counted is gone the two a's are
  // neighbours and one of them goes, leaving a and b. The count of zero shows that uniq deletes
  // what it takes out.
  ZuVector w;
  w.append(new ZuString("a"));
  w.append(new Counted(1));
  w.append(new ZuString("a"));
  w.append(new ZuString("b"));
  w.uniq();   // unorderable and equal neighbours go
  EXPECT_EQ(w.size(), 2);
  EXPECT_EQ(Counted::live, 0);
}

TEST(ZuVector, SortWithAComparer) {
  ZuVector v;
  for (const char *s : {"ccc", "a", "dddd", "bb", "", "eeeee"}) v.append(new ZuString(s));
  ByLength byLength;
  v.sort(byLength);
  EXPECT_EQ(strings(v), (std::vector<std::string>{"", "a", "bb", "ccc", "dddd", "eeeee"}));

  ZuVector big;
  // Since 7919 and 5000 share no factor, the products hit every remainder below 5000 once, in
  // scattered order. The last modulo turns them into lengths from 0 to 36, so there are many ties;
  // i = 1 gives 2919 and then 33.
  for (int i = 0; i < 5000; ++i) big.append(new ZuString(std::string((i * 7919) % 5000 % 37, 'x').c_str()));
  big.sort(byLength);
  for (int i = 1; i < big.size(); ++i) ASSERT_LE(big.str(i - 1)->length(), big.str(i)->length());
}

TEST(ZuVector, SplitIntoWords) {
  struct Case { const char *in; std::vector<std::string> words; };
  // Quotes stay part of the word. Text of blanks alone gives one empty word, while empty text
  // gives none.
  const std::vector<Case> cases = {
      {"  ls -l  \"my dir\"  x", {"ls", "-l", "\"my dir\"", "x"}},
      {"one", {"one"}},
      {"   ", {""}},
      {"", {}},
      {"a\x95\x20" "b c", {"a\x95", "b", "c"}},   // a blank is no trail byte
  };
  for (const auto &c : cases) {
    ZuVector v;
    // splitTo appends to the vector and returns the number of words it added, so this element must
    // survive in front and is taken off before the comparison.
    v.append(new ZuString("before"));
    EXPECT_EQ(ZuString(c.in).splitTo(v), static_cast<int>(c.words.size())) << c.in;
    std::vector<std::string> got = strings(v);
    got.erase(got.begin());
    EXPECT_EQ(got, c.words) << c.in;
  }
}

// ---- ZuHash -----------------------------------------------------------------------

TEST(ZuHash, PutGetReplaceRemove) {
  {
    ZuHash h;
    EXPECT_EQ(h.buckets(), 256);
    EXPECT_EQ(h.get("x"), nullptr);
    EXPECT_EQ(h.get(ZuString("x")), nullptr);
    EXPECT_EQ(h.remove(ZuString("x")), 0);
    // put refuses a null value with -3, whereas put_ further down takes null as a request to
    // remove the key.
    EXPECT_EQ(h.put(ZuString("x"), nullptr), -3);

    Counted *one = new Counted(1);
    EXPECT_EQ(h.put(ZuString("x"), one), 0);
    EXPECT_EQ(h.get("x"), one);
    EXPECT_EQ(h.put(ZuString("x"), one), 0);   // the same object again is not deleted
    EXPECT_EQ(Counted::live, 1);
    // The table deletes the value it replaces, so the count stays at 1 although a second object
    // was made.
    EXPECT_EQ(h.put(ZuString("x"), new Counted(2)), 0);
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(static_cast<Counted *>(h.get("x"))->id, 2);

    h.put(ZuString("y"), new Counted(3));
    EXPECT_EQ(h.remove(ZuString("missing")), 0);
    EXPECT_EQ(h.remove(ZuString("x")), 0);
    EXPECT_EQ(h.get("x"), nullptr);
    EXPECT_EQ(Counted::live, 1);
    // Removes y and deletes its value, with 0 as for any successful put.
    EXPECT_EQ(h.put_(ZuString("y"), nullptr), 0);
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(keys(h), std::vector<std::string>{});
    h.put(ZuString("z"), new Counted(4));
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(ZuHash, IterationFollowsBucketsThenInsertion) {
  // abc is bucket 35, a bucket 97; aa, bg and ce share bucket 163.
  ZuHash h;
  // The bucket is the hash modulo 256: abc hashes to 291, and 291 - 256 = 35. Buckets are visited
  // upwards, and within 163 the keys come in the order they were put: ce, aa, bg.
  for (const char *k : {"ce", "a", "aa", "abc", "bg"}) h.put(ZuString(k), new ZuString(k));
  EXPECT_EQ(keys(h), (std::vector<std::string>{"abc", "a", "ce", "aa", "bg"}));
  h.put(ZuString("ce"), new ZuString("again"));   // a replaced value keeps its place
  EXPECT_EQ(keys(h), (std::vector<std::string>{"abc", "a", "ce", "aa", "bg"}));
  EXPECT_STREQ(h.getString("ce")->chars(), "again");
  h.remove(ZuString("aa"));   // unlinking from the middle of a chain
  EXPECT_EQ(keys(h), (std::vector<std::string>{"abc", "a", "ce", "bg"}));
  h.remove(ZuString("ce"));   // and from its head
  EXPECT_EQ(keys(h), (std::vector<std::string>{"abc", "a", "bg"}));
  h.put(ZuString("ce"), new ZuString("ce"));   // comes back at the end of its chain
  EXPECT_EQ(keys(h), (std::vector<std::string>{"abc", "a", "bg", "ce"}));
}

TEST(ZuHash, EachOverEmptyTableIsExhaustedAndStaysSo) {
  ZuHash never;
  ZuHash::Each e(never);
  EXPECT_FALSE(e.more());
  ZuHash h;
  h.put(ZuString("k"), new ZuString("v"));
  ZuHash::Each f(h);
  EXPECT_TRUE(f.more());
  ++f;
  EXPECT_FALSE(f.more());
  // Stepping on from the end must do nothing, whether by ++ or by next().
  f.next();
  EXPECT_FALSE(f.more());
}

TEST(ZuHash, CaseBlindKeysOnlyChooseTheBucket) {
  ZuHash h;
  // The case-blind key hashes as "path", 644, which is bucket 132. A plain "PATH" hashes to 868,
  // bucket 100, and so never meets this entry. Within a bucket the bytes must match exactly.
  h.put(ZuStringIC("PATH"), new ZuString("v"));
  EXPECT_NE(h.get(ZuStringIC("PATH")), nullptr);
  EXPECT_EQ(h.get("PATH"), nullptr);               // another bucket
  EXPECT_EQ(h.get(ZuString("PATH")), nullptr);
  EXPECT_EQ(h.get(ZuStringIC("path")), nullptr);   // same bucket, other bytes
  EXPECT_EQ(h.get(ZuStringIC("Path")), nullptr);
  ZuHash::Each e(h);
  EXPECT_STREQ(e->key().chars(), "PATH");
  // Removal looks in the key's bucket too, so it needs the same case-blind kind of key as the put.
  h.remove(ZuStringIC("PATH"));
  EXPECT_FALSE(ZuHash::Each(h).more());
}

TEST(ZuHash, CloneIsDeepAndKeepsTheOrder) {
  {
    ZuHash h;
    // With 300 keys in 256 buckets some chains must hold more than one entry, so the order within
    // chains is tested as well. The value of k5 refuses to be cloned.
    for (int i = 0; i < 300; ++i) {
      ZuString key("k");
      key.addValueOf(i);
      h.put(key, new Counted(i, i != 5));
    }
    ZuHash *c = static_cast<ZuHash *>(h.clone());
    // The copy has no entry at all for k5, hence 299 clones beside the 300 originals.
    EXPECT_EQ(Counted::live, 300 + 299);
    std::vector<std::string> expected = keys(h);
    expected.erase(std::find(expected.begin(), expected.end(), "k5"));
    EXPECT_EQ(keys(*c), expected);
    EXPECT_EQ(c->get("k5"), nullptr);
    EXPECT_NE(c->get("k7"), h.get("k7"));
    EXPECT_EQ(static_cast<Counted *>(c->get("k7"))->id, 7);
    delete c;
    EXPECT_EQ(Counted::live, 300);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Properties, IsAGlobalTableOf256Buckets) {
  EXPECT_EQ(properties.buckets(), 256);
  // The table is shared by the whole process, so the entry is taken out again at the end.
  properties.put(ZuString("test.flag"), new ZuString("on"));
  EXPECT_STREQ(properties.getString("test.flag")->chars(), "on");
  properties.remove(ZuString("test.flag"));
  EXPECT_EQ(properties.get("test.flag"), nullptr);
}

// ---- getEnv -----------------------------------------------------------------------

TEST(GetEnv, NameThenUpperCaseThenFallback) {
  setenv("TOVDOS_T_HOME", "/upper", 1);
  setenv("tovdos_t_both", "lower", 1);
  setenv("TOVDOS_T_BOTH", "upper", 1);
  setenv("tovdos_t_empty", "", 1);
  setenv("TOVDOS_T_EMPTY", "up", 1);
  setenv("Tovdos_T_Mixed", "mixed", 1);
  // With the lower-case name gone, only the upper-case variable can answer for it.
  unsetenv("tovdos_t_home");
  unsetenv("TOVDOS_T_NONE");
  struct Case { const char *name; const char *fallback; const char *result; };
  // A variable set to the empty string counts as missing here, so the upper-case one answers with
  // "up". An empty or null name gives null even when there is a fallback.
  const std::vector<Case> cases = {
      {"tovdos_t_home", "fb", "/upper"},
      {"tovdos_t_both", "fb", "lower"},
      {"tovdos_t_empty", "fb", "up"},
      {"TOVDOS_T_MIXED", "fb", "mixed"},   // neither as asked nor upper case
      {"tovdos_t_mixed", "fb", "mixed"},
      {"TOVDOS_T_NONE", "fb", "fb"},
      {"TOVDOS_T_NONE", nullptr, nullptr},
      {"", "fb", nullptr},
      {nullptr, "fb", nullptr},
  };
  for (const auto &c : cases) {
    const char *got = getEnv(c.name, c.fallback);
    if (c.result) {
      ASSERT_NE(got, nullptr) << (c.name ? c.name : "(null)");
      EXPECT_STREQ(got, c.result);
    } else {
      EXPECT_EQ(got, nullptr) << (c.name ? c.name : "(null)");
    }
  }
  properties.put(ZuString("TOVDOS_T_NONE"), new ZuString("prop"));
  EXPECT_STREQ(getEnv("TOVDOS_T_NONE", "fb"), "fb");   // the option table is not consulted
  properties.remove(ZuString("TOVDOS_T_NONE"));
}

// set and unset act on the variable a typed name stands for.
TEST(GetEnv, FindEnvNamePrefersExactThenUpperThenAnyCase) {
  setenv("tovdos_f_proxy", "a", 1);
  setenv("TOVDOS_F_PROXY", "b", 1);
  setenv("TOVDOS_F_UP", "", 1);
  setenv("Tovdos_F_Mixed", "m", 1);
  unsetenv("TOVDOS_F_NONE");
  struct Case { const char *typed; const char *found; };
  // Tovdos_F_Proxy has no exact match, and the upper-case variable is chosen before the lower-case
  // one. A text with an equals sign in it is no name and finds nothing.
  const std::vector<Case> cases = {
      {"tovdos_f_proxy", "tovdos_f_proxy"}, {"TOVDOS_F_PROXY", "TOVDOS_F_PROXY"},
      {"Tovdos_F_Proxy", "TOVDOS_F_PROXY"}, {"tovdos_f_up", "TOVDOS_F_UP"},   // empty is still set
      {"TOVDOS_F_MIXED", "Tovdos_F_Mixed"}, {"TOVDOS_F_NONE", nullptr},
      {"tovdos_f_proxy=a", nullptr},        {"", nullptr},
  };
  for (const auto &c : cases) {
    // Filled beforehand to show that a failed search leaves the caller's string alone.
    ZuString found("untouched");
    const bool r = findEnvName(c.typed, found);
    EXPECT_EQ(r, c.found != nullptr) << c.typed;
    EXPECT_STREQ(found.chars(), c.found ? c.found : "untouched") << c.typed;
  }
}
