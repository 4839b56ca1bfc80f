#!/usr/bin/env bash
# Installs what the thumbnail bench needs beyond the build: the tools it is compared with, the
# photographs its corpus is made from, and GNU time for peak memory.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends graphicsmagick imagemagick libvips-tools mate-backgrounds plasma-workspace-wallpapers time
