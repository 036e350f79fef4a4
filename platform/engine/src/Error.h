// Internal to the engine, not part of its API (dsengine/dsengine.h is all of that).
// dse::Error: how the engine's own code reports a failure, as the status
// its C surface returns for it. Api.cpp returns that status; memory running
// out is DSE_NO_MEMORY; anything else thrown inside the engine is a fault of
// the engine itself, DSE_INTERNAL. No C++ exception's type decides a status.
#pragma once

#include <exception>

#include "dsengine/dsengine.h"

namespace dse {

class Error : public std::exception {
public:
    explicit Error(dse_status status) noexcept : status_(status) {}
    dse_status status() const noexcept { return status_; }
    const char* what() const noexcept override { return "dataset engine error"; }

private:
    dse_status status_;
};

[[noreturn]] inline void Fail(dse_status status) { throw Error(status); }

}  // namespace dse
