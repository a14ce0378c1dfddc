#include "formats/cmyk_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <iterator>

namespace recolor {
namespace {

// lcms2 tells of a broken profile through its error handler; the caller only needs to know
// that the profile is unusable, which the failed call already says.
void ignoreError(cmsContext /*context*/, cmsUInt32Number /*code*/, const char* /*text*/) {}

struct ProfileRelease {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfileHandle = std::unique_ptr<void, ProfileRelease>;

// A context of its own for each picture: the quiet error handler without changing lcms2's
// global state, which other threads may be using.
cmsContext quietContext() {
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (context != nullptr) cmsSetLogErrorHandlerTHR(context, ignoreError);
    return context;
}

// lcms2 dates a profile it makes by the clock, which would make the same picture come out in
// other bytes from one second to the next. The header's date (twelve bytes from offset 24,
// big-endian year, month, day, hour, minute, second) gets one fixed value instead; no profile
// ID is computed over the header, so nothing else changes with it.
void stampFixedDate(std::vector<std::uint8_t>& profile) {
    constexpr std::size_t kDateOffset = 24;
    constexpr std::uint8_t kDate[12] = {0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};  // 2026-01-01
    if (profile.size() < kDateOffset + sizeof kDate) return;
    std::copy(std::begin(kDate), std::end(kDate), profile.begin() + kDateOffset);
}

std::vector<std::uint8_t> savedSrgbProfile() {
    const std::unique_ptr<std::remove_pointer_t<cmsContext>, void (*)(cmsContext)> context(
        quietContext(), cmsDeleteContext);
    if (!context) return {};
    const ProfileHandle profile(cmsCreate_sRGBProfileTHR(context.get()));
    cmsUInt32Number size = 0;
    if (!profile || cmsSaveProfileToMem(profile.get(), nullptr, &size) == 0) return {};
    std::vector<std::uint8_t> bytes(size);
    if (cmsSaveProfileToMem(profile.get(), bytes.data(), &size) == 0) return {};
    bytes.resize(size);
    stampFixedDate(bytes);
    return bytes;
}

}  // namespace

void CmykToSrgb::ContextRelease::operator()(void* context) const {
    cmsDeleteContext(static_cast<cmsContext>(context));
}

void CmykToSrgb::TransformRelease::operator()(void* transform) const {
    cmsDeleteTransform(transform);
}

std::optional<CmykToSrgb> CmykToSrgb::fromProfile(std::span<const std::uint8_t> profile,
                                                  bool inverted) {
    if (profile.empty() || profile.size() > UINT32_MAX) return std::nullopt;
    CmykToSrgb converter;
    converter.context_.reset(quietContext());
    auto* const context = static_cast<cmsContext>(converter.context_.get());
    if (context == nullptr) return std::nullopt;
    const ProfileHandle input(cmsOpenProfileFromMemTHR(
        context, profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    if (!input || cmsGetColorSpace(input.get()) != cmsSigCmykData) return std::nullopt;
    const ProfileHandle output(cmsCreate_sRGBProfileTHR(context));
    if (!output) return std::nullopt;
    converter.transform_.reset(
        cmsCreateTransformTHR(context, input.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                              output.get(), TYPE_BGR_8, INTENT_PERCEPTUAL, 0));
    if (!converter.transform_) return std::nullopt;
    return converter;
}

void CmykToSrgb::convertRow(const std::uint8_t* cmyk, std::uint8_t* bgr,
                            std::uint32_t width) const {
    cmsDoTransform(transform_.get(), cmyk, bgr, width);
}

const std::vector<std::uint8_t>& srgbProfile() {
    static const std::vector<std::uint8_t> bytes = savedSrgbProfile();
    return bytes;
}

}  // namespace recolor
