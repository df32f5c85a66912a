#!/bin/sh
# A start that cannot open the display ends with its message before it makes,
# locks or writes anything in the data folder.
set -u
app="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/existing"
for dir in "$scratch/new/zelt" "$scratch/existing"; do
  said="$(env -u DISPLAY -u WAYLAND_DISPLAY GDK_BACKEND=x11 "$app" --data-dir "$dir" 2>&1)"
  status=$?
  [ "$status" -eq 101 ] || { echo "status $status for $dir: $said"; exit 1; }
  [ "$said" = "error while running the application: cannot open the display" ] || { echo "said: $said"; exit 1; }
done
[ ! -e "$scratch/new" ] || { echo "made the data folder:"; find "$scratch/new"; exit 1; }
left="$(ls -A "$scratch/existing")"
[ -z "$left" ] || { echo "left in the data folder: $left"; exit 1; }
echo "untouched"
