#!/usr/bin/env bash
# The README's first commands run as a newcomer runs them, as root and as
# a user, with apt, sudo and the build tools replaced by stand-ins that note
# what they are asked: what the commands do must be what the README's first
# lines and its plug-in row say they do.
# Usage: readme_commands_test.sh SOURCE_FOLDER
set -euo pipefail
source=$(cd "$1" && pwd)
readme=$source/README.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A copy of the scripts beside a stub tree, so that nothing is built,
# installed or started.
mkdir -p "$work/tree/build" "$work/bin"
cp -r "$source/scripts" "$work/tree/"
log=$work/log
for tool in apt-get cmake ctest xvfb-run; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$log" >"$work/bin/$tool"
done
# sudo notes itself and runs the command.
printf '#!/bin/sh\necho "sudo $*" >>"%s"\nexec "$@"\n' "$log" >"$work/bin/sudo"
# Every package is missing.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
# id -u answers with the user the run pretends to be.
printf '#!/bin/sh\n[ "$1" = -u ] && { echo "$PRETEND_UID"; exit 0; }\nexec /usr/bin/id "$@"\n' >"$work/bin/id"
chmod +x "$work/bin/"*

run() { # uid script
  : >"$log"
  PRETEND_UID=$1 PATH="$work/bin:$PATH" CI=true env -u DISPLAY -u WAYLAND_DISPLAY \
    "$work/tree/scripts/$2" >/dev/null 2>&1 || true
}

# The installer: sudo only for a user that is not root.
run 0 start
grep -q '^apt-get install' "$log" || fail "as root, scripts/start installs nothing"
grep -q '^sudo' "$log" && fail "as root, scripts/start runs sudo"
run 1000 start
grep -q '^sudo apt-get install' "$log" || fail "as a user, scripts/start installs without sudo"
start_builds=$(grep '^cmake --build' "$log" || true)

readme_start=$(grep -m1 '^ *\./scripts/start ' "$readme")
case "$readme_start" in *"uses sudo"*) fail "the README says scripts/start always uses sudo: $readme_start" ;; esac
grep -q 'with `sudo` when you are not root and without it when you are' "$readme" ||
  fail "the README does not say when the installer uses sudo"

# What the start command builds: the program alone.
[ "$start_builds" = "cmake --build build --target mattora" ] || fail "scripts/start builds: $start_builds"
case "$readme_start" in *"builds the program alone"*) ;; *) fail "the README's start line: $readme_start" ;; esac

# The plug-in row names the commands that build the plug-in; each of them
# builds every target, and scripts/start is not among them.
plugin_row=$(grep -m1 '^| `plugin/` |' "$readme")
built_by=$(sed -n 's/.*beside `build\/src\/mattora` by \([^(;]*\).*/\1/p' <<<"$plugin_row")
[ -n "$built_by" ] || fail "the README's plug-in row names no command that builds it: $plugin_row"
case "$built_by" in *scripts/start*) fail "the README says scripts/start builds the plug-in" ;; esac
for script in $(grep -o 'scripts/[a-z-]*' <<<"$built_by"); do
  run 1000 "${script#scripts/}"
  grep -qx 'cmake --build build' "$log" || fail "$script does not build the plug-in: $(grep '^cmake --build' "$log" || true)"
done

readme_test=$(grep -m1 '^ *\./scripts/test ' "$readme")
run 1000 test
grep -qx 'cmake --build build' "$log" || fail "scripts/test does not build everything"
grep -q 'ctest --output-on-failure' "$log" || fail "scripts/test runs no test"
case "$readme_test" in *"the plug-in"*) ;; *) fail "the README's test line leaves the plug-in out: $readme_test" ;; esac

[ "$failures" -eq 0 ] && echo "the README's commands do what it says"
exit $((failures > 0))
