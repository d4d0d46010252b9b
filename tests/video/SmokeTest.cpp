/*
 * The empty test passes once video/CImage.h compiles and the program links.
 */
#include "video/CImage.h"

#include <gtest/gtest.h>

TEST(ImageSmoke, Builds) {}
