// Export marker of the engine library's public interface (Quon functions, Qn classes,
// matrix functions). Everything else in libquon.so stays hidden.
#pragma once

#define QUON_API __attribute__((visibility("default")))
