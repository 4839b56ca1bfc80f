#!/usr/bin/env bash
# Installs the Debian package into a throw-away Debian 12 root (debootstrap, minimal base) with apt,
# exactly as a user would, and checks that it works there: pictora-cli --version and new on the
# sample pictures, the installed desktop entry, the manual page, and that every library the programs
# need was pulled in. Needs root and the network (the Debian mirror apt uses here); takes minutes,
# which is why it is not part of scripts/test.sh. Builds the package first if there is none.
# Usage: sudo bash scripts/test-package.sh [path/to/pictora_VERSION_amd64.deb]
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $EUID -ne 0 ]]; then
  echo "$0: run as root (debootstrap and chroot need it)" >&2
  exit 2
fi
deb="${1:-}"
if [[ -z "$deb" ]]; then
  deb=$(ls build/package/pictora_*_amd64.deb 2>/dev/null | head -1 || true)
  if [[ -z "$deb" ]]; then
    bash scripts/package.sh
    deb=$(ls build/package/pictora_*_amd64.deb | head -1)
  fi
fi
bash scripts/install-deps.sh --package
version=$(dpkg-deb --field "$deb" Version)

# The Debian mirror this machine's apt already uses.
# (Either kind of sources file may be missing.)
mirror=$( (cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '/^URIs:/ {print $2}' || true
           cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk '/^deb / {print $2}' || true) |
         awk '/\/debian\/?$/' | head -1)
mirror=${mirror:-http://deb.debian.org/debian}

root=$(mktemp -d /tmp/pictora-root.XXXXXX)
chmod 755 "$root" # apt downloads as the user _apt, who must reach the root's folders
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  umount "$root/dev/pts" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }
step() { echo "== [$((SECONDS))s] $*"; }

step "debootstrap bookworm (minbase) from $mirror into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -20 "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
mount -t proc proc "$root/proc"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# A Debian 12 machine as installed: the release with its updates and security fixes.
cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian*}/debian-security bookworm-security main
SOURCES
before=$(in_root dpkg-query -W -f='${Package}\n' | wc -l)

step "apt install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq
in_root apt-get install -y -qq "./tmp/$(basename "$deb")" >/dev/null
after=$(in_root dpkg-query -W -f='${Package}\n' | wc -l)
echo "packages: $before in the base system, $after after installing ($((after - before)) pulled in)"

step "every library of the programs is there"
for f in /usr/bin/pictora /usr/bin/pictora-cli $(in_root dpkg -L pictora | grep 'libSkylift\.so$'); do
  if in_root ldd "$f" | grep 'not found'; then echo "missing libraries of $f" >&2; exit 1; fi
done

step "pictora-cli --version"
said=$(in_root pictora-cli --version)
echo "$said"
[[ "$said" == "pictora-cli $version" ]] || { echo "expected pictora-cli $version" >&2; exit 1; }

step "pictora-cli new on the sample pictures"
mkdir -p "$root/tmp/album"
cp examples/pictures/* "$root/tmp/album/"
in_root pictora-cli new /tmp/album --cols 3 --rows 2 --header "Sample album" --save /tmp/album/album.alb
for f in index.htm album.alb; do
  [[ -s "$root/tmp/album/$f" ]] || { echo "no $f written" >&2; exit 1; }
done
echo "thumbnails: $(ls "$root/tmp/album/small" | wc -l), pages: $(ls "$root/tmp/album"/*.htm | wc -l)"

step "the desktop program starts (screenless) and keeps running"
rc=0
in_root timeout 5 env QT_QPA_PLATFORM=offscreen pictora >/dev/null 2>&1 || rc=$?
[[ $rc -eq 124 ]] || { echo "pictora ended with status $rc within 5 s" >&2; exit 1; }

# The checking tools are installed only now, so that they cannot have supplied anything above.
step "desktop-file-validate and man (tools installed after the test above)"
in_root apt-get install -y -qq --no-install-recommends desktop-file-utils man-db >/dev/null
in_root desktop-file-validate /usr/share/applications/org.example.Pictora.desktop
in_root man -P cat pictora-cli >"$root/tmp/man.txt" 2>"$root/tmp/man.err" ||
  { cat "$root/tmp/man.err" >&2; exit 1; }
grep -q "PICTORA_PASSWORD" "$root/tmp/man.txt"
head -5 "$root/tmp/man.txt"
in_root man -P cat pictora | grep -q "pictora-cli(1)"
[[ ! -s "$root/tmp/man.err" ]] || { echo "man warned:" >&2; cat "$root/tmp/man.err" >&2; exit 1; }

step "all checks passed in a fresh Debian 12 root"
