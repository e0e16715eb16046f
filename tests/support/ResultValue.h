#pragma once

#include "core/Result.h"

#include <gtest/gtest.h>

#include <utility>

// The value of a result a test expects to succeed. A failure fails the test
// with its reason and gives an empty value, so that the test goes on to show
// whatever else is wrong instead of stopping at an assertion.
template <typename T> T ValueOf(Result<T> result) {
    if (!result) {
        ADD_FAILURE() << "failed: " << result.Reason();
        return T{};
    }
    return *std::move(result);
}
