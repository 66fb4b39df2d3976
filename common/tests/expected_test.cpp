/*
 * Checks that Expected carries either a value or a Failure message, and how its value is reached
 * in each case.
 */
#include "common/expected.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace modaro {
namespace {

// Odd n converts a Failure into Expected and even n converts n / 2: 8 gives 4, 7 gives "odd
// number".
Expected<int> half(int n) {
    if (n % 2 != 0) {
        return Failure{"odd number"};
    }
    return n / 2;
}

TEST(Expected, CarriesEitherTheValueOrTheMessage) {
    const auto good = half(8);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 4);

    const auto bad = half(7);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "odd number");
    // value() on a failure throws std::bad_variant_access instead of returning anything.
    EXPECT_THROW((void)bad.value(), std::bad_variant_access);
}

TEST(Expected, MovesOutMoveOnlyValues) {
    Expected<std::unique_ptr<std::vector<int>>> held(std::make_unique<std::vector<int>>(3, 1));
    // Moving the Expected first lets value() hand over the unique_ptr, which cannot be copied.
    auto taken = std::move(held).value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->size(), 3u);
}

} // namespace
} // namespace modaro
