/*
 * Turns write errors into a COutputError naming the target, and makes random names for temporary
 * files.
 */
#include "output/file_calls.h"

#include <cstring>
#include <random>

#include "output/output_error.h"

namespace elmerge {

void FailToWrite(const std::string& target, int error) {
    const std::string name = target.empty() || target == "-" ? "standard output" : target;
    throw COutputError(name + ": cannot write: " + std::strerror(error));
}

std::string RandomName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = ".elmerge-";
    for (int i = 0; i < 16; ++i) {
        // sizeof counts the closing null, so the index stays within 0 to 35.
        name += kLetters[random() % (sizeof kLetters - 1)];
    }
    return name;
}

void CDescriptorWriter::Write(int fd, std::string_view text) {
    // Once a write has failed, later text is not tried, so none can follow a gap.
    if (m_failure == 0 && !WriteFully(fd, text, m_target)) {
        m_failure = errno;
    }
    ThrowIfFailed();
}

void CDescriptorWriter::ThrowIfFailed() const {
    if (m_failure != 0) {
        Fail(m_failure);
    }
}

}  // namespace elmerge
