#!/usr/bin/env bash
# Installs the Debian packages that build and run Pictora. Options: --tests adds what the tests need,
# --screenshots what scripts/screenshots.sh needs (a virtual X server and tools that drive and
# photograph the program), --package what scripts/package.sh and scripts/test-package.sh need.
set -euo pipefail

# fonts-dejavu-core: metafile text needs at least one scalable font.
# qt6-translations-l10n: Qt's own dialogs and buttons in Russian while the program speaks Russian.
# qt6-wayland: the desktop program on a Wayland session without X.
# liblcms2-dev: pictures with a colour profile are converted to sRGB.
# libheif-dev (HEIF/HEIC and AVIF, with its HEVC and AV1 decoders), libwebp-dev, libpng-dev: the newer
# picture formats.
# libcurl4-openssl-dev: the uploader (FTP, FTPS, SFTP); libssl-dev: its manifest's SHA-256;
# qtkeychain-qt6-dev: the upload dialog keeps passwords in the desktop's secret store.
# libav*-dev, libswscale-dev, libswresample-dev: video clips (posters, copies for browsers), read in-process.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libjpeg62-turbo-dev libexif-dev liblcms2-dev libheif-dev libwebp-dev libpng-dev
          fonts-dejavu-core
          qt6-translations-l10n qt6-wayland libcurl4-openssl-dev libssl-dev qtkeychain-qt6-dev
          libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libavfilter-dev libswresample-dev)
for option in "$@"; do
  case "$option" in
    # desktop-file-utils, appstream: the installed desktop entry and AppStream data are validated.
    # vsftpd, libpam-pwdfile, openssh-*, openssl: the upload tests run their own FTP/FTPS (logins checked
    # by pam_pwdfile) and SFTP servers on 127.0.0.1, with certificates and keys they make.
    # libimage-exiftool-perl: the privacy tests read the stripped copies with exiftool.
    # apache2: the WebDAV upload tests run their own Apache (mod_dav) on 127.0.0.1.
    # default-jre-headless: the Nu HTML checker (vnu-jar) judges the pages for today's browsers.
    --tests) packages+=(libgtest-dev chromium libemf-dev desktop-file-utils appstream
                        vsftpd libpam-pwdfile openssh-server openssh-client openssl
                        libimage-exiftool-perl apache2 apache2-utils default-jre-headless) ;;
    --screenshots) packages+=(xvfb xauth xdotool imagemagick) ;;
    # dpkg-dev: dpkg-shlibdeps and dpkg-buildflags; file: CPack finds the binaries to strip and scan;
    # lintian checks the package; debootstrap makes the throw-away Debian root that installs it.
    --package) packages+=(dpkg-dev file lintian debootstrap) ;;
    *) echo "usage: $0 [--tests] [--screenshots] [--package]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
