// The CRC-32 member check and the one that always fails.
#include "archive/member_check.h"

#include "archive/decoding/crc.h"

namespace archive {
namespace {

class crc32_check final : public member_check {
  public:
    explicit crc32_check(std::uint32_t expected) : expected_(expected) {}
    void update(std::span<const std::uint8_t> bytes) override {
        crc_ = archive::decoding::crc32_update(crc_, bytes);
    }
    std::string verdict() const override { return crc_ == expected_ ? "" : "CRC error"; }

  private:
    std::uint32_t expected_;
    std::uint32_t crc_ = 0;
};

class failing_check final : public member_check {
  public:
    explicit failing_check(std::string reason) : reason_(std::move(reason)) {}
    void update(std::span<const std::uint8_t>) override {}
    std::string verdict() const override { return reason_; }

  private:
    std::string reason_;
};

}  // namespace

std::unique_ptr<member_check> crc32_member_check(std::uint32_t expected) {
    return std::make_unique<crc32_check>(expected);
}

std::unique_ptr<member_check> failing_member_check(std::string reason) {
    return std::make_unique<failing_check>(std::move(reason));
}

}  // namespace archive
