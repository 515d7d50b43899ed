// Helpers shared by the platform tests: an object that reports its reference count and lifetime.
#pragma once

#include <qvr/impl.h>
#include <qvr/ptr.h>

#include <gtest/gtest.h>

#include "support/temp_files.h"

namespace qvr::test {

class Probe : public Object<Probe, IUnknown> {
public:
    explicit Probe(int* alive) : alive_(alive) { ++*alive_; }
    ~Probe() override { --*alive_; }
    // The current reference count.
    ULONG refs() {
        AddRef();
        return Release();
    }

private:
    int* alive_;
};

}  // namespace qvr::test
