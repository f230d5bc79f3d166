// Pictures read through the system's own codecs (Windows Imaging Component): on Windows, the
// formats whose decoders we do not ship come from the codecs Windows has installed, or that
// its store offers.
#include <climits>
#include <cstdint>
#include <cstring>

#include <initguid.h>
#include <objbase.h>
#include <wincodec.h>

#include "foundation/picture_codec.h"

namespace {

// Holds one COM reference and releases it on every way out.
template <class Interface>
class ComHolder {
public:
    ComHolder() = default;
    ~ComHolder()
    {
        if (pointer_ != nullptr)
            pointer_->Release();
    }
    ComHolder(const ComHolder&) = delete;
    ComHolder& operator=(const ComHolder&) = delete;

    Interface* operator->() const { return pointer_; }
    Interface* Get() const { return pointer_; }
    // For the calls that give a new reference.
    Interface** Receive() { return &pointer_; }

private:
    Interface* pointer_ = nullptr;
};

// COM set up for the calling thread for as long as it lives; a thread set up already, in
// either model, keeps its set-up (the imaging objects work in both).
class ComThread {
public:
    ComThread()
    {
        const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ours_ = result == S_OK || result == S_FALSE;
        usable_ = ours_ || result == RPC_E_CHANGED_MODE;
    }
    ~ComThread()
    {
        if (ours_)
            CoUninitialize();
    }
    ComThread(const ComThread&) = delete;
    ComThread& operator=(const ComThread&) = delete;

    bool Usable() const { return usable_; }

private:
    bool ours_ = false;
    bool usable_ = false;
};

// Rows copied out of the codec at a time: a read asked to stop is not held for long.
constexpr UINT kRowsPerCopy = 256;

// The codec's decoder of the bytes: null with the problem noted when there is none.
bool OpenDecoder(IWICImagingFactory* factory, IWICStream* stream, IWICBitmapDecoder** decoder,
                 ReadContext& context)
{
    const HRESULT result = factory->CreateDecoderFromStream(
        stream, nullptr, WICDecodeMetadataCacheOnDemand, decoder);
    if (SUCCEEDED(result))
        return true;
    if (result == WINCODEC_ERR_COMPONENTNOTFOUND)
        context.Fail(PICTURE_NO_SYSTEM_CODEC, "SYSTEM_CODEC_MISSING");
    else
        context.Fail(PICTURE_DAMAGED, "SYSTEM_CODEC_REFUSED");
    return false;
}

// The frame's rows as packed RGBA in a new surface; null, noted, on failure.
OxSurface* CopyFrame(IWICBitmapSource* frame, ReadContext& context)
{
    UINT width = 0, height = 0;
    if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0) {
        context.Fail(PICTURE_DAMAGED, "SYSTEM_CODEC_NO_SIZE");
        return nullptr;
    }
    if (!context.SidesAccepted(width, height))
        return nullptr;
    context.HeaderAccepted(int(width), int(height));
    // Straight (not premultiplied) alpha, in the order every codec's converter gives.
    ComHolder<IWICBitmapSource> converted;
    if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, converted.Receive()))) {
        context.Fail(PICTURE_UNSUPPORTED, "SYSTEM_CODEC_NO_CONVERSION");
        return nullptr;
    }
    const int pitch = int(width) * 4;
    const int byteSize = StoreSize(height, pitch);
    OxHolder<OxSurface> surface(
        CreateDecodeSurface(context, byteSize, int(width), int(height), PF_RGBA, pitch));
    if (!surface)
        return nullptr;
    for (UINT top = 0; top < height; top += kRowsPerCopy) {
        if (context.Cancelled())
            return nullptr;
        const UINT rows = height - top < kRowsPerCopy ? height - top : kRowsPerCopy;
        const WICRect band = {0, INT(top), INT(width), INT(rows)};
        uint8_t* first = surface->writePixels + size_t(top) * size_t(pitch);
        if (FAILED(converted->CopyPixels(&band, UINT(pitch), UINT(rows) * UINT(pitch), first))) {
            context.Fail(PICTURE_DAMAGED, "SYSTEM_CODEC_DECODE_FAILED");
            return nullptr;
        }
        for (uint8_t* pixel = first; pixel < first + size_t(rows) * size_t(pitch); pixel += 4) {
            const uint8_t blue = pixel[0];
            pixel[0] = pixel[2];
            pixel[2] = blue;
        }
    }
    return surface.Detach();
}

}  // namespace

OxSurface* DecodeSystemBytes(const uint8_t* bytes, int byteCount, ReadContext& context)
{
    if (bytes == nullptr || byteCount <= 0) {
        context.Note(PICTURE_NOT_RECOGNISED);
        return nullptr;
    }
    ComThread com;
    ComHolder<IWICImagingFactory> factory;
    ComHolder<IWICStream> stream;
    if (!com.Usable() ||
        FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.Receive()))) ||
        FAILED(factory->CreateStream(stream.Receive())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), DWORD(byteCount)))) {
        context.Fail(PICTURE_NO_SYSTEM_CODEC, "SYSTEM_CODECS_UNAVAILABLE");
        return nullptr;
    }
    ComHolder<IWICBitmapDecoder> decoder;
    if (!OpenDecoder(factory.Get(), stream.Get(), decoder.Receive(), context))
        return nullptr;
    ComHolder<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.Receive()))) {
        // The container's codec is there, the one of the pictures inside it is not.
        context.Fail(PICTURE_NO_SYSTEM_CODEC, "SYSTEM_CODEC_NO_FRAME");
        context.NoteContainerOpened();
        return nullptr;
    }
    return CopyFrame(frame.Get(), context);
}
