#!/usr/bin/env bash
# Checks that the libraries of the Windows build got every patch of Debian's series:
# for each library the builder unpacks (its `unpack ORIG DEBIAN` lines), the patches
# recorded as applied in the prefix must be the series' entries (blank lines and #
# comments are not patches), in order. Archives of the third-party folder that no library
# is built from yet are named, not failed.
# Usage: windows_patches.sh PREFIX THIRD_PARTY_DIR BUILDER_SCRIPT
set -uo pipefail
prefix="$1" third_party="$2" builder="$3"
applied="$prefix/patches-applied.txt"
[ -f "$applied" ] || { echo "FAIL: no $applied"; exit 1; }
built="$(awk '$1 == "unpack" && NF >= 3 {print $3}' "$builder")"
[ -n "$built" ] || { echo "FAIL: $builder unpacks no library"; exit 1; }
status=0
for name in $built; do
  debian="$third_party/$name"
  [ -f "$debian" ] || { echo "FAIL: $name: not in $third_party"; status=1; continue; }
  expected="$(tar -xOf "$debian" debian/patches/series | sed 's/#.*//' | awk 'NF {print $1}')"
  got="$(awk -v a="$name" '$1 == a {print $2}' "$applied")"
  if [ "$expected" != "$got" ]; then
    echo "FAIL: $name: series has $(echo "$expected" | grep -c .) patches, applied $(echo "$got" | grep -c .)"
    status=1
  else
    echo "$name: $(echo "$got" | grep -c .) patches applied"
  fi
done
for debian in "$third_party"/*.debian.tar.xz; do
  name="$(basename "$debian")"
  echo "$built" | grep -qxF "$name" || echo "$name: no library of the Windows build is made from it yet"
done
exit $status
