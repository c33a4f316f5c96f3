// placeholder until the suite is written
#include <gtest/gtest.h>
