// CFuzzInput: reads a fuzzer's bytes as a sequence of small, bounded choices.
//
//   CFuzzInput input(data, size);
//   for (int done = 0; input.More() && done < kMaxOperations; ++done) {
//       const unsigned what = input.Below(kOperations);
//       const int id = input.SmallOrExtreme(-2, 8);
//       ...
//   }
//
// Every read is total: once the bytes are used up it returns its smallest value, so a target whose loops
// are bounded by More() and by a count ends on every input.
#ifndef QUIL_FUZZ_FUZZ_INPUT_H
#define QUIL_FUZZ_FUZZ_INPUT_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

class CFuzzInput {
public:
    CFuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool More() const { return m_pos < m_size; }

    std::uint8_t Byte() { return More() ? m_data[m_pos++] : 0; }
    bool Bool() { return (Byte() & 1u) != 0; }
    // True about once in `outOf` reads.
    bool OneIn(unsigned outOf) { return Below(outOf) == 0; }

    // A value in [0, n), n > 0: one byte, two when n exceeds 256.
    unsigned Below(unsigned n) {
        const unsigned raw = n > 256 ? (Byte() | (unsigned{Byte()} << 8)) : Byte();
        return raw % n;
    }

    // A value in [low, high]; high - low below 65536.
    int Between(int low, int high) {
        return low + static_cast<int>(Below(static_cast<unsigned>(high - low) + 1));
    }

    // Any 32-bit value.
    std::int32_t Int32() {
        std::uint32_t raw = 0;
        for (int i = 0; i < 4; ++i) {
            raw = (raw << 8) | Byte();
        }
        std::int32_t value = 0;
        std::memcpy(&value, &raw, sizeof(value));
        return value;
    }

    // Mostly a value in [low, high], now and then one of the extremes an unchecked argument may carry.
    int SmallOrExtreme(int low, int high) {
        static constexpr int kExtremes[] = {INT_MIN, INT_MIN + 1, -1000000, 1000000, INT_MAX - 1, INT_MAX};
        if (!OneIn(8)) {
            return Between(low, high);
        }
        return OneIn(4) ? Int32() : Pick(kExtremes);
    }

    // Any bit pattern: NaNs, infinities and subnormals included.
    double AnyDouble() {
        std::uint64_t raw = 0;
        for (int i = 0; i < 8; ++i) {
            raw = (raw << 8) | Byte();
        }
        double value = 0;
        std::memcpy(&value, &raw, sizeof(value));
        return value;
    }

    template <typename T, std::size_t N>
    const T& Pick(const T (&choices)[N]) {
        return choices[Below(static_cast<unsigned>(N))];
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

#endif  // QUIL_FUZZ_FUZZ_INPUT_H
