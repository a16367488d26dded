// Everything of the platform layer's Win32 vocabulary in one include.
#pragma once

#include <platform/clock.h>
#include <platform/kernel.h>
#include <platform/process.h>
#include <platform/types.h>
#include <platform/user.h>
