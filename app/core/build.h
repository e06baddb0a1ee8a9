#pragma once
// This build's number: the same as the host program's version information, the
// number the update check compares and the one the settings footer shows.
#ifndef QUELMO_BUILD_NUMBER
#define QUELMO_BUILD_NUMBER 53
#endif
