#!/usr/bin/env bash
# Builds two versions of the scene interpolator into one program and compares them: outputs over
# varied picture sequences (digests and verbose text must agree), then the benchmark picture timed
# in pairs. A is a git revision's engine/orve (default HEAD), B the working tree's (or --b REV).
#
#   tools/bench/interp_pair/run.sh [--a REV] [--b REV] [--b-flags FLAGS] [--out DIR]
#                                  [-- interp_pair options]
#   interp_pair options: --seeds N (300) --first-seed N --pairs N (1500) --cpu N
#                        --compare-only | --time-only
#
# Built with the product's release flags (--b-flags adds to side B's, to weigh a compiler option);
# the harness itself is always the working tree's.
set -euo pipefail

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
rev_a=HEAD
rev_b=
b_flags=
out="$root/build/interp_pair"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --a) rev_a=$2; shift 2 ;;
    --b) rev_b=$2; shift 2 ;;
    --b-flags) b_flags=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "interp_pair: unknown option $1 (options for the program go after --)" >&2; exit 2 ;;
  esac
done

cxx=${CXX:-g++}
flags=(-std=c++20 -O2 -fPIC -ffp-contract=off -fno-fast-math -w)
mkdir -p "$out"

# One side's sources: a revision's engine/orve, or the working tree's.
fetch() {
  local side=$1 rev=$2 dir="$out/$1/src"
  rm -rf "$dir"
  mkdir -p "$dir/engine"
  if [[ -n "$rev" ]]; then
    git -C "$root" archive "$rev" engine/orve | tar -x -C "$dir"
  else
    cp -r "$root/engine/orve" "$dir/engine/"
  fi
}

build_side() {
  local side=$1 dir="$out/$1" extra=()
  [[ $side == B && -n "$b_flags" ]] && read -r -a extra <<< "$b_flags"
  local srcs=("$dir"/src/engine/orve/scene_interpolator.cpp "$dir"/src/engine/orve/interp_*.cpp
              "$root/tools/bench/interp_pair/side.cpp")
  rm -f "$dir"/*.o
  # At most two compiles at a time: the machine is shared.
  local failed=0 running=0
  for src in "${srcs[@]}"; do
    local obj
    obj="$dir/$(basename "${src%.cpp}").o"
    "$cxx" "${flags[@]}" "${extra[@]}" "-Dorve=orve_$side" -I"$dir/src" -I"$root" -c "$src" -o "$obj" &
    running=$((running + 1))
    if [[ $running -ge 2 ]]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
  done
  while [[ $running -gt 0 ]]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  [[ $failed -eq 0 ]] || { echo "interp_pair: side $side does not build" >&2; exit 1; }
}

fetch A "$(git -C "$root" rev-parse --verify "$rev_a^{commit}")"
fetch B "${rev_b:+$(git -C "$root" rev-parse --verify "$rev_b^{commit}")}"
build_side A
build_side B
"$cxx" "${flags[@]}" -I"$root" -c "$root/tools/bench/interp_pair/main.cpp" -o "$out/main.o"
# The settings reader both sides call (outside the renamed namespace, so linked once).
"$cxx" "${flags[@]}" -I"$root" -c "$root/engine/base/env.cpp" -o "$out/env.o"
"$cxx" "$out/main.o" "$out/env.o" "$out"/A/*.o "$out"/B/*.o -o "$out/interp_pair"
echo "interp_pair: A = ${rev_a}, B = ${rev_b:-working tree}${b_flags:+ with $b_flags}" >&2
exec "$out/interp_pair" "$@"
