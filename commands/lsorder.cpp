// The order of a directory listing. Each entry gets integer keys (the first
// 16 bytes of its name, its time or size), so that sorting a large directory
// seldom reaches the names themselves.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "commands/lsf.h"

namespace {

struct Keyed {
  std::uint64_t primary;   // time or size; 0 by name
  std::uint64_t head[2];   // the first 16 bytes of the name, big-endian
  ZuFileStat *entry;
};

std::uint64_t bigEndian(const unsigned char *p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

void nameKey(const ZuFileStat &e, std::uint64_t (&head)[2]) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, e.name(), strnlen(e.name(), sizeof bytes));
  head[0] = bigEndian(bytes);
  head[1] = bigEndian(bytes + 8);
}

// Byte order of the names, as strcmp gives it. When the first 16 bytes are
// the same and one name ends within them, so does the other: they are equal.
bool nameBefore(const Keyed &a, const Keyed &b) {
  if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
  if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
  if (strnlen(a.entry->name(), 16) < 16) return false;
  return std::strcmp(a.entry->name() + 16, b.entry->name() + 16) < 0;
}

// The stamp as one number that orders as its fields do, year first. The
// fields of a search record are small and never negative.
std::uint64_t timeKey(const ZuTimeStamp &t) {
  auto field = [](int v) { return static_cast<std::uint64_t>(static_cast<unsigned>(v) & 0xFF); };
  return static_cast<std::uint64_t>(static_cast<unsigned>(t.year) & 0xFFFFFF) << 40 |
         field(t.month) << 32 | field(t.day) << 24 | field(t.hour) << 16 | field(t.minute) << 8 |
         field(t.second);
}

}  // namespace

void sortListing(ZuVector &entries, const ZuFileComparer &order) {
  const int n = entries.size();
  if (n < 2) return;
  const ZuCompareType type = order.sortType();
  const bool reverse = order.reversed();
  std::vector<Keyed> keys(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Keyed &k = keys[i];
    k.entry = static_cast<ZuFileStat *>(entries.at(i));
    k.primary = type == BY_TIME ? timeKey(k.entry->stamp()) : type == BY_SIZE ? k.entry->size() : 0;
    nameKey(*k.entry, k.head);
  }
  if (type == BY_NAME) {
    std::sort(keys.begin(), keys.end(), [reverse](const Keyed &a, const Keyed &b) {
      return reverse ? nameBefore(b, a) : nameBefore(a, b);
    });
  } else {
    // Newest or largest first (reversed: oldest or smallest); equal ones by name.
    std::sort(keys.begin(), keys.end(), [reverse](const Keyed &a, const Keyed &b) {
      if (a.primary != b.primary) return reverse ? a.primary < b.primary : a.primary > b.primary;
      return nameBefore(a, b);
    });
  }
  // The keys hold the entries while the vector is refilled in their order;
  // its capacity stays, so appending cannot fail.
  while (entries.size() > 0) entries.pop();
  for (const Keyed &k : keys) entries.append(k.entry);
}
