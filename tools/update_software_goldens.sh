#!/bin/sh
# Writes the software renderers' golden PNGs again from a build folder
# (default build/default). Look at every changed picture before committing.
set -e
build=${1:-build/default}
cd "$(dirname "$0")/.."
ULX_UPDATE_GOLDEN=1 "$build/tests/video/video_software_tests" --gtest_filter='TesselGolden*:SimpleGolden*'
ULX_UPDATE_GOLDEN=1 "$build/tests/gui/gui_software_tests" --gtest_filter='*GUIScreenGolden*'
git status --short tests/golden/software
