// Export marker of the foundation classes compiled into the engine library.
#pragma once

#define RK_API __attribute__((visibility("default")))
