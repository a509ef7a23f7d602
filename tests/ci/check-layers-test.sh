#!/usr/bin/env bash
# The layering check passes on the tree as it is, and fails on a scratch copy
# with one fault planted, naming the file; what is allowed stays allowed.
#   check-layers-test.sh SOURCE_DIR
set -uo pipefail
src=${1:?source directory}
check="$src/.ci/check-layers"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

if ! out=$("$check" "$src" 2>&1); then
  echo "FAIL: the tree itself does not pass:"
  echo "$out"
  failures=1
fi

# file | line appended | expected: "ok" or a text the message holds
cases=(
  'io/screen.h|#include "shell/shell.h"|io/screen.h:'
  'foundation/zustring.h|#include "platform/host.h"|a floor above foundation/'
  'editor/keybind.h|#include "commands/commands.h"|a floor above editor/'
  'shell/shell.h|#include "commands/commands.h"|a floor above shell/'
  'exec/shell4.h|#include "app/none.h"|a floor above exec/'
  'app/tovdos.cpp|#include "tests/helper.h"|in no floor'
  'fs/zudir.cpp|#include <unistd.h>|includes <unistd.h>'
  'commands/lsf.cpp|#include <sys/stat.h>|includes <sys/stat.h>'
  'editor/keybind.cpp|int leak() { return ::close(3); }|calls the operating system'
  'commands/cmdopen.cpp|static FILE *f = popen("x", "r");|calls the operating system'
  'exec/mysystem.cpp|static int fd = fileno(stdout);|calls the operating system'
  'exec/shell4.h|#include "shell/shell.h"|ok'
  'commands/lsf.cpp|#include "foundation/../app/x.h"|a path with ..'
  'platform/files.cpp|#include <unistd.h>|ok'
  'shell/shell.cpp|// ::close(1) is the host layer'"'"'s to do|ok'
  'shell/shell.cpp|static int r = host::system("x");|ok'
  'platform/jobs.cpp|void q() { ::signal(SIGUSR1, SIG_IGN); }|sets a signal'"'"'s action'
  'platform/console.cpp|void q(const struct sigaction &a) { ::sigaction(SIGUSR1, &a, nullptr); }|sets a signal'"'"'s action'
  'platform/console.cpp|void q(struct sigaction *a) { ::sigaction(SIGUSR1, nullptr, a); }|ok'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file text expect <<<"$c"
  rm -rf "$scratch/tree"
  mkdir "$scratch/tree"
  for d in foundation platform io fs editor shell exec commands app; do cp -r "$src/$d" "$scratch/tree/"; done
  printf '%s\n' "$text" >>"$scratch/tree/$file"
  out=$("$check" "$scratch/tree" 2>&1)
  status=$?
  if [ "$expect" = ok ]; then
    if [ $status -ne 0 ]; then echo "FAIL: $file + '$text' should pass: $out"; failures=1; fi
  elif [ $status -eq 0 ]; then
    echo "FAIL: $file + '$text' passed"
    failures=1
  elif ! grep -qF -- "$expect" <<<"$out"; then
    echo "FAIL: $file + '$text': the message lacks '$expect': $out"
    failures=1
  fi
done
[ $failures -eq 0 ] && echo "check-layers: ${#cases[@]} planted cases as expected"
exit $failures
