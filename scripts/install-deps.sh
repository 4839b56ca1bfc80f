#!/bin/bash
# Packages the build and the tests need (Debian 12).
set -e
apt-get install -y libemf-dev fonts-dejavu-core
