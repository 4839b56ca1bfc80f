#!/bin/bash
# Debian packages this branch needs: Chromium opens generated albums in the browser checks.
set -euo pipefail
DEBIAN_FRONTEND=noninteractive apt-get install -y chromium
