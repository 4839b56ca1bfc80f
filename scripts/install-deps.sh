#!/usr/bin/env bash
# Installs the Debian packages that build and run Pictora (and, with --tests, those its tests need).
set -euo pipefail

# fonts-dejavu-core: metafile text needs at least one scalable font.
# libcurl4-openssl-dev: the uploader (FTP, FTPS, SFTP); qtkeychain-qt6-dev: the upload dialog keeps
# passwords in the desktop's secret store.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libjpeg62-turbo-dev libexif-dev fonts-dejavu-core
  libcurl4-openssl-dev qtkeychain-qt6-dev)
if [[ "${1:-}" == "--tests" ]]; then
  # The upload tests run their own FTP/FTPS (vsftpd, logins checked by pam_pwdfile) and SFTP (sshd)
  # servers on 127.0.0.1, with certificates and keys made by openssl and ssh-keygen.
  packages+=(libgtest-dev chromium libemf-dev vsftpd libpam-pwdfile openssh-server openssh-client openssl)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
