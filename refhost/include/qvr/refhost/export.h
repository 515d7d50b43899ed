// Symbol visibility of the reference host library (the build hides everything else).
#pragma once

#define QVR_HOST_API __attribute__((visibility("default")))
