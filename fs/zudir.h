// Directory enumeration, file status and the path rules of the whole shell:
// "~" and "~name", "..." for directories further up, "/" to "\", changing
// directory and drive, the current directory, existence, temporary names.
#pragma once

#include <cstdint>

#include "foundation/zuhash.h"
#include "foundation/zustring.h"

struct ZuTimeStamp {
  int second = 0, minute = 0, hour = 0, day = 0, month = 0, year = 0;

  ZuTimeStamp() = default;
  // From a search record's FDATE and FTIME words.
  ZuTimeStamp(unsigned short fdate, unsigned short ftime);
  // From a time value, through localtime.
  static ZuTimeStamp fromTime(long long t);
  // other's field minus this one's at the first field that differs; > 0 when
  // this stamp is the older one.
  int compare(const ZuTimeStamp &other) const;
};

class ZuFileStat : public ZuSortable {
 public:
  ZuFileStat(const ZuString &name, unsigned attr, std::uint64_t size, const ZuTimeStamp &stamp)
      : name_(name), attr_(attr), size_(size), stamp_(stamp) {}
  ZuFileStat(const ZuFileStat &) = default;
  ZuObject *clone() const override { return new ZuFileStat(*this); }
  // Names compared without regard to case.
  int compare(const ZuSortable &other) const override;

  const char *name() const { return name_.chars(); }
  const ZuString &nameString() const { return name_; }
  unsigned attr() const { return attr_; }
  std::uint64_t size() const { return size_; }
  const ZuTimeStamp &stamp() const { return stamp_; }
  bool isReadOnly() const { return attr_ & 0x01; }
  bool isHidden() const { return attr_ & 0x02; }
  bool isSystem() const { return attr_ & 0x04; }
  bool isLabel() const { return attr_ & 0x08; }
  bool isDir() const { return attr_ & 0x10; }
  bool isArchived() const { return attr_ & 0x20; }
  // Host extras: the entry is a symbolic link; a regular file its owner may execute.
  bool isLink() const { return link_; }
  bool ownerExecutable() const { return exec_; }
  void setHostFlags(bool link, bool exec) { link_ = link; exec_ = exec; }
  // A link: what it holds, and whether it leads nowhere.
  const ZuString &linkTarget() const { return target_; }
  bool isDangling() const { return dangling_; }
  void setLink(const ZuString &target, bool dangling) { target_ = target; dangling_ = dangling; }

  // Status of one file by name, or null; the caller owns it.
  static ZuFileStat *stat(const ZuString &path);

 private:
  ZuString name_;
  unsigned attr_;
  std::uint64_t size_;
  ZuTimeStamp stamp_;
  bool link_ = false;
  bool exec_ = false;
  ZuString target_;
  bool dangling_ = false;
};

namespace host { struct FindHandle; struct FindRecord; }

// The directory that a search pattern reads, as it was when stamped: a
// later stamp of the same pattern that is the same means the same entries.
struct ZuDirStamp {
  ZuString pattern;   // as searched, "~" and "/" already turned
  std::uint64_t device = 0, inode = 0;
  std::int64_t modified = 0, changed = 0;
  bool settled = false;   // false also when the directory could not be read
};

class ZuDir : public ZuEnum {
 public:
  explicit ZuDir(const char *pattern, unsigned attr = 0x37);
  explicit ZuDir(const ZuString &pattern, unsigned attr = 0x37);
  ~ZuDir() override;
  ZuDir(const ZuDir &) = delete;
  ZuDir &operator=(const ZuDir &) = delete;

  int findfirst(const ZuString &pattern, unsigned attr);
  int findfirst(const char *pattern, unsigned attr);
  int findnext();
  void findclose();

  ZuDir &operator++() override;
  ZuObject *operator*() override { return findResult == 0 ? &name_ : nullptr; }
  const ZuString *operator->() const { return &name_; }
  const char *name() const { return name_.chars(); }
  const ZuString &nameString() const { return name_; }
  unsigned attr() const { return attributes; }
  std::uint64_t size() const { return size_; }
  const ZuTimeStamp &stamp() const { return stamp_; }
  bool isReadOnly() const { return attributes & 0x01; }
  bool isHidden() const { return attributes & 0x02; }
  bool isSystem() const { return attributes & 0x04; }
  bool isLabel() const { return attributes & 0x08; }
  bool isDir() const { return attributes & 0x10; }
  bool isArchived() const { return attributes & 0x20; }
  bool isLink() const { return link_; }
  bool ownerExecutable() const { return exec_; }
  const ZuString &linkTarget() const { return target_; }
  bool isDangling() const { return dangling_; }
  // A new ZuFileStat of the current entry (bare name); the caller owns it.
  ZuFileStat *stat() const;

  // Appends path with "~", "~name" and "..." expanded and "/" turned into "\".
  static int filter(const char *path, ZuString &out);
  // Appends s with "/" turned into "\" and runs of separators reduced to one.
  static void f2b(const char *s, ZuString &out);
  static int chdir(const char *path);     // 0, or -1 with errno
  static int getcwd(ZuString &dir);       // "C:\tmp"; empty on failure; 0
  static void chdrive(int letter);
  static int getcwdrive();
  static int access(const char *path);    // 0 when an entry matches, else 1
  static const ZuString &tempfn();        // overwritten by the next call
  static void set_default_special_folder();
  static int read_shortcut(const char *path, char *target, int size);
  // Stamps the directory that a search of pattern reads (0, or -1 and an
  // unsettled stamp); whether it still is as stamped (false for an unsettled stamp).
  static int stamp(const char *pattern, ZuDirStamp &out);
  static bool unchanged(const ZuDirStamp &s);

  // Folder name to path, for "~name"; filled by the folder command and the
  // directory stack ("1" to "9").
  static ZuHash specialFolder;

 private:
  void copyRecord(const host::FindRecord &rec);
  int findResult = -1;
  int handleOpen = 0;
  host::FindHandle *hdir = nullptr;
  unsigned attributes = 0;
  std::uint64_t size_ = 0;
  ZuString name_;
  ZuTimeStamp stamp_;
  bool link_ = false;
  bool exec_ = false;
  ZuString target_;
  bool dangling_ = false;
};
