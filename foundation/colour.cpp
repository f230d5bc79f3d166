// Colour management through Little CMS: a profile checked and turned into a conversion to
// sRGB once, kept in a small cache; RGB profiles made of three curves and a matrix (nearly
// all of them: Display P3, Adobe RGB, ProPhoto) converted by an integer loop over tables made
// from the profile, the others by Little CMS itself.
#include "foundation/colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define CMS_NO_REGISTER_KEYWORD 1
#include <lcms2.h>

namespace {

// Linear light in the tables: 1.14 fixed point, as Little CMS's own 8-bit matrix-shaper path;
// the shares summed into it have 8 bits more.
constexpr int kLinearBits = 14;
constexpr int kLinearOne = 1 << kLinearBits;
constexpr int kShareBits = 8;
// A profile whose colorants convert to sRGB's within this much of each entry of the
// identity matrix, and whose curves stay within half a level of sRGB's, is sRGB.
constexpr double kSrgbMatrixTolerance = 1.0 / 512;
constexpr double kSrgbCurveTolerance = 0.5;
// The profiles kept made (a folder of photos has one or two).
constexpr size_t kCachedPlans = 8;
// Pixels converted together by Little CMS, through a buffer on the stack.
constexpr int kChunkPixels = 256;

// Each held Little CMS object released on every way out.
struct ProfileHandle {
    cmsHPROFILE profile = nullptr;
    explicit ProfileHandle(cmsHPROFILE made) : profile(made) {}
    ~ProfileHandle()
    {
        if (profile != nullptr)
            cmsCloseProfile(profile);
    }
    ProfileHandle(const ProfileHandle&) = delete;
    ProfileHandle& operator=(const ProfileHandle&) = delete;
};

struct ToneCurveHandle {
    cmsToneCurve* curve = nullptr;
    explicit ToneCurveHandle(cmsToneCurve* made) : curve(made) {}
    ~ToneCurveHandle()
    {
        if (curve != nullptr)
            cmsFreeToneCurve(curve);
    }
    ToneCurveHandle(const ToneCurveHandle&) = delete;
    ToneCurveHandle& operator=(const ToneCurveHandle&) = delete;
};

using Matrix = std::array<double, 9>;  // rows of three

}  // namespace

class ColourTransform {
public:
    ~ColourTransform()
    {
        if (lcms != nullptr)
            cmsDeleteTransform(lcms);
    }

    std::string description;
    ColourInput input = ColourInput::Rgb;
    // The integer road: each channel's 8-bit value to its share of each of sRGB's linear
    // channels (the matrix's column times the value's linear light, 1.14), and their sums back
    // to sRGB's 8-bit values. No product is left for the pixel loop.
    bool tables = false;
    alignas(16) int32_t shares[3][256][4] = {};
    uint8_t encode[kLinearOne + 1] = {};
    // Little CMS's road, to packed RGB.
    cmsHTRANSFORM lcms = nullptr;
};

namespace {

// sRGB's colorants (adapted to D50, as a profile's are) and its curve, and that curve's inverse.
struct SrgbReference {
    Matrix colorants{};
    ToneCurveHandle curve{nullptr};
    ToneCurveHandle inverse{nullptr};
    ProfileHandle profile{nullptr};
};

bool ReadColorants(cmsHPROFILE profile, Matrix* colorants)
{
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                     cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
        if (xyz == nullptr)
            return false;
        (*colorants)[0 + c] = xyz->X;
        (*colorants)[3 + c] = xyz->Y;
        (*colorants)[6 + c] = xyz->Z;
    }
    return true;
}

bool Invert(const Matrix& m, Matrix* inverse)
{
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-9)
        return false;
    const double k = 1.0 / det;
    *inverse = {(m[4] * m[8] - m[5] * m[7]) * k, (m[2] * m[7] - m[1] * m[8]) * k,
                (m[1] * m[5] - m[2] * m[4]) * k, (m[5] * m[6] - m[3] * m[8]) * k,
                (m[0] * m[8] - m[2] * m[6]) * k, (m[2] * m[3] - m[0] * m[5]) * k,
                (m[3] * m[7] - m[4] * m[6]) * k, (m[1] * m[6] - m[0] * m[7]) * k,
                (m[0] * m[4] - m[1] * m[3]) * k};
    return true;
}

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix product{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            product[size_t(r * 3 + c)] = a[size_t(r * 3)] * b[size_t(c)] +
                                         a[size_t(r * 3 + 1)] * b[size_t(3 + c)] +
                                         a[size_t(r * 3 + 2)] * b[size_t(6 + c)];
    return product;
}

bool MakeSrgbReference(SrgbReference* srgb)
{
    srgb->profile.profile = cmsCreate_sRGBProfile();
    if (srgb->profile.profile == nullptr || !ReadColorants(srgb->profile.profile, &srgb->colorants))
        return false;
    const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    srgb->curve.curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    if (srgb->curve.curve == nullptr)
        return false;
    srgb->inverse.curve = cmsReverseToneCurve(srgb->curve.curve);
    return srgb->inverse.curve != nullptr;
}

// The matrix from the profile's linear RGB to sRGB's, when the profile is three curves and
// colorants that Little CMS uses as they are (no table for the relative intent).
bool MatrixToSrgb(cmsHPROFILE profile, const SrgbReference& srgb, Matrix* toSrgb,
                  const cmsToneCurve* curves[3])
{
    if (!cmsIsMatrixShaper(profile) ||
        cmsIsCLUT(profile, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT))
        return false;
    Matrix colorants{};
    Matrix fromXyz{};
    if (!ReadColorants(profile, &colorants) || !Invert(srgb.colorants, &fromXyz))
        return false;
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        curves[c] = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tags[c]));
        if (curves[c] == nullptr)
            return false;
    }
    *toSrgb = Multiply(fromXyz, colorants);
    return true;
}

bool MatchesSrgb(const Matrix& toSrgb, const cmsToneCurve* const curves[3],
                 const SrgbReference& srgb)
{
    for (int i = 0; i < 9; ++i) {
        const double identity = i % 4 == 0 ? 1.0 : 0.0;
        if (!(std::fabs(toSrgb[size_t(i)] - identity) <= kSrgbMatrixTolerance))
            return false;
    }
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            const float linear = cmsEvalToneCurveFloat(curves[c], float(v) / 255);
            const float back = cmsEvalToneCurveFloat(srgb.inverse.curve, linear) * 255;
            if (!(std::fabs(back - float(v)) <= kSrgbCurveTolerance))
                return false;
        }
    }
    return true;
}

// The integer road's tables; false when the matrix could overflow its sums.
bool FillTables(const Matrix& toSrgb, const cmsToneCurve* const curves[3],
                const SrgbReference& srgb, ColourTransform* transform)
{
    for (int r = 0; r < 3; ++r) {
        double most = 0;
        for (int c = 0; c < 3; ++c)
            most += std::fabs(toSrgb[size_t(r * 3 + c)]);
        // Each sum of three shares stays within 31 bits.
        if (!(most < 100))
            return false;
    }
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            const double linear =
                std::clamp(double(cmsEvalToneCurveFloat(curves[c], float(v) / 255)), 0.0, 1.0);
            // The rounding of the sum rides on the red channel's share.
            for (int r = 0; r < 3; ++r)
                transform->shares[c][v][r] =
                    int32_t(std::lround(toSrgb[size_t(r * 3 + c)] * linear *
                                        (kLinearOne << kShareBits))) +
                    (c == 0 ? 1 << (kShareBits - 1) : 0);
        }
    }
    for (int i = 0; i <= kLinearOne; ++i) {
        const float encoded = cmsEvalToneCurveFloat(srgb.inverse.curve, float(i) / kLinearOne);
        transform->encode[i] = uint8_t(std::lround(std::clamp(encoded, 0.0f, 1.0f) * 255));
    }
    transform->tables = true;
    return true;
}

#if defined(__SSE2__)
// Each pixel's three shares added side by side, the sums clipped as 16-bit numbers, then
// encoded; without SSE2 the loop below does the same one sum at a time.
template <int step>
void ConvertByTables(const ColourTransform& t, uint8_t* pixels, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i most = _mm_set1_epi16(kLinearOne);
    for (int i = 0; i < count; ++i, pixels += step) {
        const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(t.shares[0][pixels[0]]));
        const __m128i g = _mm_load_si128(reinterpret_cast<const __m128i*>(t.shares[1][pixels[1]]));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(t.shares[2][pixels[2]]));
        const __m128i sums = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(r, g), b), kShareBits);
        const __m128i at = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(sums, sums), zero), most);
        pixels[0] = t.encode[_mm_extract_epi16(at, 0)];
        pixels[1] = t.encode[_mm_extract_epi16(at, 1)];
        pixels[2] = t.encode[_mm_extract_epi16(at, 2)];
    }
}
#else
// A sum of shares (rounded) to its 8-bit sRGB value, clipped to the gamut.
inline uint8_t EncodeLinear(const ColourTransform& t, int32_t sum)
{
    const int32_t at = std::clamp(sum >> kShareBits, 0, kLinearOne);
    return t.encode[at];
}

template <int step>
void ConvertByTables(const ColourTransform& t, uint8_t* pixels, int count)
{
    for (int i = 0; i < count; ++i, pixels += step) {
        const int32_t* r = t.shares[0][pixels[0]];
        const int32_t* g = t.shares[1][pixels[1]];
        const int32_t* b = t.shares[2][pixels[2]];
        pixels[0] = EncodeLinear(t, r[0] + g[0] + b[0]);
        pixels[1] = EncodeLinear(t, r[1] + g[1] + b[1]);
        pixels[2] = EncodeLinear(t, r[2] + g[2] + b[2]);
    }
}
#endif

void ConvertByLcms(const ColourTransform& t, uint8_t* pixels, int count, int inStep, int outStep)
{
    const bool inks = t.input != ColourInput::Rgb;
    uint8_t in[kChunkPixels * 3];
    uint8_t out[kChunkPixels * 3];
    for (int done = 0; done < count; done += kChunkPixels) {
        const int n = std::min(kChunkPixels, count - done);
        const uint8_t* from = pixels + size_t(done) * size_t(inStep);
        if (!inks) {
            for (int i = 0; i < n; ++i)
                std::memcpy(in + i * 3, from + size_t(i) * size_t(inStep), 3);
            from = in;
        }
        // The chunk's inks are read whole before its colours are written over their start.
        cmsDoTransform(t.lcms, from, out, cmsUInt32Number(n));
        uint8_t* to = pixels + size_t(done) * size_t(outStep);
        for (int i = 0; i < n; ++i, to += outStep) {
            std::memcpy(to, out + i * 3, 3);
            if (outStep == 4 && inks)
                to[3] = 0xFF;
        }
    }
}

// The integer road against Little CMS's own conversion on a grid of colours: it is used
// only where the two agree within a level.
bool TablesAgree(const ColourTransform& t)
{
    constexpr int kSteps = 9;
    uint8_t ours[kSteps * kSteps * kSteps * 3];
    uint8_t theirs[sizeof(ours)];
    int at = 0;
    for (int r = 0; r < kSteps; ++r)
        for (int g = 0; g < kSteps; ++g)
            for (int b = 0; b < kSteps; ++b, at += 3) {
                ours[at] = uint8_t(r * 255 / (kSteps - 1));
                ours[at + 1] = uint8_t(g * 255 / (kSteps - 1));
                ours[at + 2] = uint8_t(b * 255 / (kSteps - 1));
            }
    std::memcpy(theirs, ours, sizeof(ours));
    ConvertByTables<3>(t, ours, kSteps * kSteps * kSteps);
    ConvertByLcms(t, theirs, kSteps * kSteps * kSteps, 3, 3);
    for (size_t i = 0; i < sizeof(ours); ++i)
        if (std::abs(int(ours[i]) - int(theirs[i])) > 1)
            return false;
    return true;
}

std::string Description(cmsHPROFILE profile)
{
    char text[256] = {};
    if (cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof(text)) == 0 ||
        text[0] == '\0')
        return "an unnamed profile";
    return text;
}

// Where an ICC profile's header names its device class and its colour space.
constexpr size_t kDeviceClassAt = 12;
constexpr size_t kColourSpaceAt = 16;

uint32_t HeaderField(const std::vector<uint8_t>& icc, size_t at)
{
    if (icc.size() < at + 4)
        return 0;
    return uint32_t(icc[at]) << 24 | uint32_t(icc[at + 1]) << 16 | uint32_t(icc[at + 2]) << 8 |
           icc[at + 3];
}

cmsUInt32Number InputFormat(ColourInput input)
{
    switch (input) {
    case ColourInput::Rgb: return TYPE_RGB_8;
    case ColourInput::Cmyk: return TYPE_CMYK_8;
    case ColourInput::CmykInverted: return TYPE_CMYK_8_REV;
    }
    return TYPE_RGB_8;
}

// Makes the plan for a profile not in the cache.
ColourPlan MakePlan(const std::vector<uint8_t>& icc, ColourInput input)
{
    ColourPlan unusable;
    unusable.unusable = true;
    ProfileHandle source(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
    SrgbReference srgb;
    if (source.profile == nullptr || !MakeSrgbReference(&srgb))
        return unusable;
    // Read from the header as numbers: a file may name any signature, outside the library's
    // enumerations.
    const uint32_t space = HeaderField(icc, kColourSpaceAt);
    // A grey profile is left alone: the picture's grey stays as it is stored.
    if (space == uint32_t(cmsSigGrayData))
        return {};
    const uint32_t wanted = input == ColourInput::Rgb ? cmsSigRgbData : cmsSigCmykData;
    const uint32_t kind = HeaderField(icc, kDeviceClassAt);
    if (space != wanted || kind == uint32_t(cmsSigLinkClass) ||
        kind == uint32_t(cmsSigAbstractClass) || kind == uint32_t(cmsSigNamedColorClass))
        return unusable;
    Matrix toSrgb{};
    const cmsToneCurve* curves[3] = {};
    const bool shaper =
        input == ColourInput::Rgb && MatrixToSrgb(source.profile, srgb, &toSrgb, curves);
    if (shaper && MatchesSrgb(toSrgb, curves, srgb))
        return {};
    std::shared_ptr<ColourTransform> transform;
    try {
        transform = std::make_shared<ColourTransform>();
        transform->description = Description(source.profile);
    } catch (const std::bad_alloc&) {
        return unusable;
    }
    transform->input = input;
    // No cache of the last pixel: the transform is used from several threads at once.
    transform->lcms =
        cmsCreateTransform(source.profile, InputFormat(input), srgb.profile.profile, TYPE_RGB_8,
                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (transform->lcms == nullptr)
        return unusable;
    if (shaper && FillTables(toSrgb, curves, srgb, transform.get()) && !TablesAgree(*transform))
        transform->tables = false;
    ColourPlan plan;
    plan.transform = std::move(transform);
    return plan;
}

uint64_t HashBytes(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (const uint8_t byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

struct CachedPlan {
    uint64_t hash;
    ColourInput input;
    std::vector<uint8_t> icc;
    ColourPlan plan;
};

// The plans made, newest last, shared by every reading thread.
std::mutex g_planLock;
std::vector<CachedPlan> g_plans;

}  // namespace

ColourPlan PlanColour(const EmbeddedProfile& profile, ColourInput input)
{
    ColourPlan unusable;
    unusable.unusable = true;
    if (profile.kind == ProfileKind::Damaged)
        return unusable;
    if (profile.kind != ProfileKind::Icc || profile.icc.empty())
        return {};
    const uint64_t hash = HashBytes(profile.icc);
    {
        std::lock_guard<std::mutex> lock(g_planLock);
        for (const CachedPlan& cached : g_plans)
            if (cached.hash == hash && cached.input == input && cached.icc == profile.icc)
                return cached.plan;
    }
    // Made outside the lock: another thread may make the same one meanwhile, and both hold.
    ColourPlan plan = MakePlan(profile.icc, input);
    try {
        std::lock_guard<std::mutex> lock(g_planLock);
        if (g_plans.size() >= kCachedPlans)
            g_plans.erase(g_plans.begin());
        g_plans.push_back(CachedPlan{hash, input, profile.icc, plan});
    } catch (const std::bad_alloc&) {
        // not kept; made again next time
    }
    return plan;
}

void ConvertColours(const ColourTransform& transform, uint8_t* pixels, int count, int inStep,
                    int outStep)
{
    if (pixels == nullptr || count <= 0)
        return;
    if (transform.tables && transform.input == ColourInput::Rgb && inStep == outStep) {
        if (inStep == 4)
            ConvertByTables<4>(transform, pixels, count);
        else
            ConvertByTables<3>(transform, pixels, count);
        return;
    }
    ConvertByLcms(transform, pixels, count, inStep, outStep);
}

const std::string& ColourDescription(const ColourTransform& transform)
{
    return transform.description;
}

namespace {

struct NclxPrimaries {
    int code;
    cmsCIExyY red, green, blue, white;
};

constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
constexpr cmsCIExyY kIlluminantC = {0.310, 0.316, 1.0};

const NclxPrimaries kNclxPrimaries[] = {
    {1, {0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}, kD65},     // BT.709, sRGB
    {4, {0.670, 0.330, 1}, {0.210, 0.710, 1}, {0.140, 0.080, 1}, kIlluminantC},  // BT.470 M
    {5, {0.640, 0.330, 1}, {0.290, 0.600, 1}, {0.150, 0.060, 1}, kD65},     // BT.601 625
    {6, {0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}, kD65},     // BT.601 525
    {7, {0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}, kD65},     // SMPTE 240M
    {8, {0.681, 0.319, 1}, {0.243, 0.692, 1}, {0.145, 0.049, 1}, kIlluminantC},  // film
    {9, {0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}, kD65},     // BT.2020
    {11, {0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}, {0.314, 0.351, 1}},  // DCI-P3
    {12, {0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}, kD65},    // Display P3
    {22, {0.630, 0.340, 1}, {0.295, 0.605, 1}, {0.155, 0.077, 1}, kD65},    // EBU 3213
};

constexpr int kTransferSrgb = 13;

// The curve from the encoded value to linear light, or null for a transfer not shown.
cmsToneCurve* NclxCurve(int transfer)
{
    switch (transfer) {
    case 1:
    case 6:
    case 14:
    case 15: {
        const cmsFloat64Number bt709[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
        return cmsBuildParametricToneCurve(nullptr, 4, bt709);
    }
    case kTransferSrgb: {
        const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        return cmsBuildParametricToneCurve(nullptr, 4, srgb);
    }
    case 4: return cmsBuildGamma(nullptr, 2.2);
    case 5: return cmsBuildGamma(nullptr, 2.8);
    case 8: return cmsBuildGamma(nullptr, 1.0);
    default: return nullptr;
    }
}

}  // namespace

EmbeddedProfile NclxProfile(int primaries, int transfer)
{
    if (primaries == 1 && transfer == kTransferSrgb)
        return {};
    const NclxPrimaries* found = nullptr;
    for (const NclxPrimaries& known : kNclxPrimaries)
        if (known.code == primaries)
            found = &known;
    ToneCurveHandle curve(NclxCurve(transfer));
    if (found == nullptr || curve.curve == nullptr)
        return {};
    const cmsCIExyYTRIPLE triple = {found->red, found->green, found->blue};
    cmsToneCurve* curves[3] = {curve.curve, curve.curve, curve.curve};
    ProfileHandle profile(cmsCreateRGBProfile(&found->white, &triple, curves));
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    char text[64];
    std::snprintf(text, sizeof(text), "nclx primaries %d, transfer %d", primaries, transfer);
    const bool described = profile.profile != nullptr && description != nullptr &&
                           cmsMLUsetASCII(description, "en", "US", text) &&
                           cmsWriteTag(profile.profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    if (!described || !cmsSaveProfileToMem(profile.profile, nullptr, &size) || size == 0 ||
        size > kMaxProfileBytes) {
        EmbeddedProfile damaged;
        damaged.kind = ProfileKind::Damaged;
        return damaged;
    }
    EmbeddedProfile made;
    try {
        made.icc.resize(size);
    } catch (const std::bad_alloc&) {
        made.kind = ProfileKind::Damaged;
        return made;
    }
    if (!cmsSaveProfileToMem(profile.profile, made.icc.data(), &size)) {
        made.icc.clear();
        made.kind = ProfileKind::Damaged;
        return made;
    }
    made.kind = ProfileKind::Icc;
    return made;
}
