// Key names and editing-function names, for bindkey.
#pragma once

#include "editor/getline.h"
#include "foundation/zuhash.h"
#include "foundation/zustring.h"

class KeyFunction : public ZuObject {
 public:
  explicit KeyFunction(const char *n) : name(n) {}
  virtual int bind(int code) = 0;

  // A decimal number (not 0), else a key name: its code, or -1.
  static int code(const char *name);
  static int code_sub(const char *name, int lo, int hi);
  void regist();
  int bind(const char *keyname);
  // 0; -1 no such function; -3 the key cannot be bound.
  static int bind(const char *keyname, const char *funcname);

  static ZuHash function_dictionary;
  struct KeyName { const char *name; int code; };
  static const KeyName keynames[180];

  ZuStringIC name;
};

class KeyFunctionEdit : public KeyFunction {
 public:
  KeyFunctionEdit(const char *n, GetLine::Function f) : KeyFunction(n), fn(f) {}
  int bind(int code) override;
  using KeyFunction::bind;
  GetLine::Function fn;
};
