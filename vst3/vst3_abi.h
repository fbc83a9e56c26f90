// The binary interface shared with a VST3 host, as far as Vexobit uses it:
// integer and string types, result codes, interface identifiers, the method
// tables of the interfaces the plug-in implements or calls, and the records
// passed through them. Plain C-compatible declarations: an interface is a
// record whose first and only field points to a table of function pointers,
// each taking the interface pointer first, so the plug-in's objects fill the
// tables with static thunks and a host-side test calls through them directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Calling convention of every method and entry point: stdcall on 32-bit
// Windows, the platform default everywhere else (x64 Windows has one
// convention, which ignores the keyword).
#if defined(_WIN32) && !defined(_WIN64)
#define VST3_CALL __stdcall
#else
#define VST3_CALL
#endif

// Marks the module's entry symbols; everything else stays hidden.
#if defined(_WIN32)
#define VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace vexobit::vst3 {

// The layouts below are checked for 64-bit targets, the ones the bundle is
// built for (x86_64-linux, x86_64-win): 32-bit x86 aligns doubles inside
// records differently on Linux and Windows.
static_assert(sizeof(void*) == 8, "the VST3 declarations are checked for 64-bit targets only");

using int8 = char;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
// Text the host shows: UTF-16, NUL-terminated within 128 code units.
using String128 = TChar[128];
constexpr int kString128Units = 128;
// A class or interface identifier: 16 bytes.
using TUID = int8[16];
// An identifier passed by pointer: 16 bytes, not NUL-terminated.
using FIDString = const char8*;

using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ParamID = uint32;
using ParamValue = double;  // normalized, 0 to 1
using SampleRate = double;
using TSamples = int64;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64;  // one bit per speaker

// Windows hosts use the values of COM's HRESULT; the other platforms small
// integers. kResultOk and kResultTrue are the same code everywhere.
#if defined(_WIN32)
constexpr bool kComCompatible = true;
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
constexpr bool kComCompatible = false;
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif

// An identifier written as four 32-bit words, laid out in memory as the
// platform's hosts compare it: on Windows in the byte order of a COM GUID
// (first word little-endian, second as two little-endian halves, the rest
// big-endian), elsewhere every word big-endian.
using Uid = std::array<int8, 16>;

constexpr Uid makeUid(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
    auto byte = [](uint32 word, int shift) { return static_cast<int8>(static_cast<uint8>(word >> shift)); };
    Uid uid{};
    const uint32 rest[2] = {l3, l4};
    if constexpr (kComCompatible) {
        uid[0] = byte(l1, 0), uid[1] = byte(l1, 8), uid[2] = byte(l1, 16), uid[3] = byte(l1, 24);
        uid[4] = byte(l2, 16), uid[5] = byte(l2, 24), uid[6] = byte(l2, 0), uid[7] = byte(l2, 8);
    } else {
        uid[0] = byte(l1, 24), uid[1] = byte(l1, 16), uid[2] = byte(l1, 8), uid[3] = byte(l1, 0);
        uid[4] = byte(l2, 24), uid[5] = byte(l2, 16), uid[6] = byte(l2, 8), uid[7] = byte(l2, 0);
    }
    for (int w = 0; w < 2; ++w)
        for (int k = 0; k < 4; ++k) uid[static_cast<std::size_t>(8 + 4 * w + k)] = byte(rest[w], 24 - 8 * k);
    return uid;
}

// Interface identifiers.
inline constexpr Uid kFUnknownIid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr Uid kIPluginBaseIid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Uid kIPluginFactoryIid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Uid kIPluginFactory2Iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Uid kIPluginFactory3Iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Uid kIComponentIid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Uid kIAudioProcessorIid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Uid kIEditControllerIid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Uid kIBStreamIid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Uid kIParamValueQueueIid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
inline constexpr Uid kIParameterChangesIid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr Uid kIComponentHandlerIid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

// The byte order differs by platform: IComponent's first bytes are E8 31 FF
// 31 F2 D5 on Linux, 31 FF 31 E8 D5 F2 on Windows; the last eight bytes are
// the same everywhere.
constexpr bool startsWith(const Uid& uid, std::array<uint8, 6> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (static_cast<uint8>(uid[i]) != bytes[i]) return false;
    return true;
}
static_assert(kComCompatible ? startsWith(kIComponentIid, {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2})
                             : startsWith(kIComponentIid, {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5}));
static_assert(static_cast<uint8>(kIComponentIid[8]) == 0x92 && static_cast<uint8>(kIComponentIid[15]) == 0x02);

// The plug-in class category of an audio effect's component.
inline constexpr char kVstAudioEffectClass[] = "Audio Module Class";
// The interface version a class reports in PClassInfo2::sdkVersion.
inline constexpr char kVstVersionString[] = "VST 3.7.7";

// ---- Records --------------------------------------------------------------

// Who made the classes of a module (IPluginFactory::getFactoryInfo).
struct PFactoryInfo {
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;  // FactoryFlags
};
enum FactoryFlags : int32 {
    kNoFlags = 0,
    kClassesDiscardable = 1 << 0,
    kLicenseCheck = 1 << 1,
    kComponentNonDiscardable = 1 << 3,
    kUnicode = 1 << 4,  // class texts are also offered as UTF-16 (IPluginFactory3)
};

// How many instances of a class may exist at once.
constexpr int32 kManyInstances = 0x7FFFFFFF;

struct PClassInfo {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

// ComponentFlags, PClassInfo2::classFlags.
enum ComponentFlags : uint32 {
    kDistributable = 1 << 0,        // processor and controller may run on different computers
    kSimpleModeSupported = 1 << 1,  // the component runs in the simple I/O mode
};

struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];  // '|'-separated, e.g. "Fx|Distortion"
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;  // BusFlags
};

struct RoutingInfo;

// Speaker arrangements: one bit per speaker.
constexpr SpeakerArrangement kSpeakerL = 1u << 0;
constexpr SpeakerArrangement kSpeakerR = 1u << 1;
constexpr SpeakerArrangement kSpeakerM = 1u << 19;
constexpr SpeakerArrangement kArrangementEmpty = 0;
constexpr SpeakerArrangement kArrangementMono = kSpeakerM;
constexpr SpeakerArrangement kArrangementStereo = kSpeakerL | kSpeakerR;

enum ParameterFlags : int32 {
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,  // shown as a list of its steps' texts
    kIsHidden = 1 << 4,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16,
};

// What the host shows of a parameter. A stepCount of 0 is continuous; n
// gives n + 1 values.
struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;  // ParameterFlags
};
constexpr UnitID kRootUnitId = 0;

enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

// getTailSamples answers.
constexpr uint32 kNoTail = 0;
constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

// One bus's channels for one process call. Bit c of silenceFlags marks
// channel c as all zeros.
struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags;
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct IParameterChanges;
struct IEventList;
struct ProcessContext;

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;   // buses in `inputs`
    int32 numOutputs;  // buses in `outputs`
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

//                                                          64-bit
static_assert(offsetof(PFactoryInfo, url) ==               64);
static_assert(offsetof(PFactoryInfo, email) ==             320);
static_assert(offsetof(PFactoryInfo, flags) ==             448);
static_assert(sizeof(PFactoryInfo) ==                      452);
static_assert(offsetof(PClassInfo, cardinality) ==         16);
static_assert(offsetof(PClassInfo, category) ==            20);
static_assert(offsetof(PClassInfo, name) ==                52);
static_assert(sizeof(PClassInfo) ==                        116);
static_assert(offsetof(PClassInfo2, classFlags) ==         116);
static_assert(offsetof(PClassInfo2, subCategories) ==      120);
static_assert(offsetof(PClassInfo2, vendor) ==             248);
static_assert(offsetof(PClassInfo2, version) ==            312);
static_assert(offsetof(PClassInfo2, sdkVersion) ==         376);
static_assert(sizeof(PClassInfo2) ==                       440);
static_assert(offsetof(PClassInfoW, name) ==               52);
static_assert(offsetof(PClassInfoW, classFlags) ==         180);
static_assert(offsetof(PClassInfoW, subCategories) ==      184);
static_assert(offsetof(PClassInfoW, vendor) ==             312);
static_assert(offsetof(PClassInfoW, version) ==            440);
static_assert(offsetof(PClassInfoW, sdkVersion) ==         568);
static_assert(sizeof(PClassInfoW) ==                       696);
static_assert(offsetof(BusInfo, direction) ==              4);
static_assert(offsetof(BusInfo, channelCount) ==           8);
static_assert(offsetof(BusInfo, name) ==                   12);
static_assert(offsetof(BusInfo, busType) ==                268);
static_assert(offsetof(BusInfo, flags) ==                  272);
static_assert(sizeof(BusInfo) ==                           276);
static_assert(offsetof(ParameterInfo, title) ==            4);
static_assert(offsetof(ParameterInfo, shortTitle) ==       260);
static_assert(offsetof(ParameterInfo, units) ==            516);
static_assert(offsetof(ParameterInfo, stepCount) ==        772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(offsetof(ParameterInfo, unitId) ==           784);
static_assert(offsetof(ParameterInfo, flags) ==            788);
static_assert(sizeof(ParameterInfo) ==                     792);
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8);
static_assert(offsetof(ProcessSetup, sampleRate) ==        16);
static_assert(sizeof(ProcessSetup) ==                      24);
static_assert(offsetof(AudioBusBuffers, silenceFlags) ==   8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(sizeof(AudioBusBuffers) ==                   24);
static_assert(offsetof(ProcessData, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessData, numSamples) ==         8);
static_assert(offsetof(ProcessData, numInputs) ==          12);
static_assert(offsetof(ProcessData, numOutputs) ==         16);
static_assert(offsetof(ProcessData, inputs) ==             24);
static_assert(offsetof(ProcessData, outputs) ==            32);
static_assert(offsetof(ProcessData, inputParameterChanges) == 40);
static_assert(offsetof(ProcessData, outputParameterChanges) == 48);
static_assert(offsetof(ProcessData, inputEvents) ==        56);
static_assert(offsetof(ProcessData, outputEvents) ==       64);
static_assert(offsetof(ProcessData, processContext) ==     72);
static_assert(sizeof(ProcessData) ==                       80);

// ---- Interfaces -----------------------------------------------------------
// Each method table starts with its base interface's table, so a pointer to
// any interface is also a pointer to an FUnknown.

struct FUnknown;
struct IBStream;
struct IPlugView;
struct IComponentHandler;

// Every interface: identity and lifetime. queryInterface answers kResultOk
// and an added reference in *obj, or kNoInterface and null. addRef and
// release answer the new count.
struct FUnknownMethods {
    tresult(VST3_CALL* queryInterface)(void* self, const TUID iid, void** obj);
    uint32(VST3_CALL* addRef)(void* self);
    uint32(VST3_CALL* release)(void* self);
};
struct FUnknown {
    const FUnknownMethods* vtbl;
};

// Set-up and tear-down of a component or controller; `context` is the host.
struct IPluginBaseMethods {
    FUnknownMethods unknown;
    tresult(VST3_CALL* initialize)(void* self, FUnknown* context);
    tresult(VST3_CALL* terminate)(void* self);
};

struct IPluginFactoryMethods {
    FUnknownMethods unknown;
    tresult(VST3_CALL* getFactoryInfo)(void* self, PFactoryInfo* info);
    int32(VST3_CALL* countClasses)(void* self);
    tresult(VST3_CALL* getClassInfo)(void* self, int32 index, PClassInfo* info);
    // A new instance of class `cid`, queried for interface `iid`.
    tresult(VST3_CALL* createInstance)(void* self, FIDString cid, FIDString iid, void** obj);
};
struct IPluginFactory2Methods {
    IPluginFactoryMethods factory;
    tresult(VST3_CALL* getClassInfo2)(void* self, int32 index, PClassInfo2* info);
};
struct IPluginFactory3Methods {
    IPluginFactory2Methods factory2;
    tresult(VST3_CALL* getClassInfoUnicode)(void* self, int32 index, PClassInfoW* info);
    tresult(VST3_CALL* setHostContext)(void* self, FUnknown* context);
};
struct IPluginFactory {
    const IPluginFactoryMethods* vtbl;
};
struct IPluginFactory3 {
    const IPluginFactory3Methods* vtbl;
};

// A byte stream the host hands over for saving and restoring state. read
// and write answer the bytes moved in *numBytesRead / *numBytesWritten.
struct IBStreamMethods {
    FUnknownMethods unknown;
    tresult(VST3_CALL* read)(void* self, void* buffer, int32 numBytes, int32* numBytesRead);
    tresult(VST3_CALL* write)(void* self, void* buffer, int32 numBytes, int32* numBytesWritten);
    tresult(VST3_CALL* seek)(void* self, int64 pos, int32 mode, int64* result);
    tresult(VST3_CALL* tell)(void* self, int64* pos);
};
struct IBStream {
    const IBStreamMethods* vtbl;
};
enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

// The audio component: buses, activation, state.
struct IComponentMethods {
    IPluginBaseMethods base;
    tresult(VST3_CALL* getControllerClassId)(void* self, TUID classId);
    tresult(VST3_CALL* setIoMode)(void* self, IoMode mode);
    int32(VST3_CALL* getBusCount)(void* self, MediaType type, BusDirection dir);
    tresult(VST3_CALL* getBusInfo)(void* self, MediaType type, BusDirection dir, int32 index, BusInfo* bus);
    tresult(VST3_CALL* getRoutingInfo)(void* self, RoutingInfo* inInfo, RoutingInfo* outInfo);
    tresult(VST3_CALL* activateBus)(void* self, MediaType type, BusDirection dir, int32 index, TBool state);
    tresult(VST3_CALL* setActive)(void* self, TBool state);
    tresult(VST3_CALL* setState)(void* self, IBStream* state);
    tresult(VST3_CALL* getState)(void* self, IBStream* state);
};
struct IComponent {
    const IComponentMethods* vtbl;
};

// The component's audio processing.
struct IAudioProcessorMethods {
    FUnknownMethods unknown;
    tresult(VST3_CALL* setBusArrangements)(void* self, SpeakerArrangement* inputs, int32 numIns,
                                           SpeakerArrangement* outputs, int32 numOuts);
    tresult(VST3_CALL* getBusArrangement)(void* self, BusDirection dir, int32 index, SpeakerArrangement* arr);
    tresult(VST3_CALL* canProcessSampleSize)(void* self, int32 symbolicSampleSize);
    uint32(VST3_CALL* getLatencySamples)(void* self);
    tresult(VST3_CALL* setupProcessing)(void* self, ProcessSetup* setup);
    tresult(VST3_CALL* setProcessing)(void* self, TBool state);
    tresult(VST3_CALL* process)(void* self, ProcessData* data);
    uint32(VST3_CALL* getTailSamples)(void* self);
};
struct IAudioProcessor {
    const IAudioProcessorMethods* vtbl;
};

// The parameters as the host's controls see them.
struct IEditControllerMethods {
    IPluginBaseMethods base;
    tresult(VST3_CALL* setComponentState)(void* self, IBStream* state);
    tresult(VST3_CALL* setState)(void* self, IBStream* state);
    tresult(VST3_CALL* getState)(void* self, IBStream* state);
    int32(VST3_CALL* getParameterCount)(void* self);
    tresult(VST3_CALL* getParameterInfo)(void* self, int32 paramIndex, ParameterInfo* info);
    tresult(VST3_CALL* getParamStringByValue)(void* self, ParamID id, ParamValue valueNormalized, String128 string);
    tresult(VST3_CALL* getParamValueByString)(void* self, ParamID id, TChar* string, ParamValue* valueNormalized);
    ParamValue(VST3_CALL* normalizedParamToPlain)(void* self, ParamID id, ParamValue valueNormalized);
    ParamValue(VST3_CALL* plainParamToNormalized)(void* self, ParamID id, ParamValue plainValue);
    ParamValue(VST3_CALL* getParamNormalized)(void* self, ParamID id);
    tresult(VST3_CALL* setParamNormalized)(void* self, ParamID id, ParamValue value);
    tresult(VST3_CALL* setComponentHandler)(void* self, IComponentHandler* handler);
    IPlugView*(VST3_CALL* createView)(void* self, FIDString name);
};
struct IEditController {
    const IEditControllerMethods* vtbl;
};

// One parameter's changes within a process call: points of (sample offset,
// normalized value), in order of offset.
struct IParamValueQueueMethods {
    FUnknownMethods unknown;
    ParamID(VST3_CALL* getParameterId)(void* self);
    int32(VST3_CALL* getPointCount)(void* self);
    tresult(VST3_CALL* getPoint)(void* self, int32 index, int32* sampleOffset, ParamValue* value);
    tresult(VST3_CALL* addPoint)(void* self, int32 sampleOffset, ParamValue value, int32* index);
};
struct IParamValueQueue {
    const IParamValueQueueMethods* vtbl;
};

// The queues of every parameter that changes within a process call.
struct IParameterChangesMethods {
    FUnknownMethods unknown;
    int32(VST3_CALL* getParameterCount)(void* self);
    IParamValueQueue*(VST3_CALL* getParameterData)(void* self, int32 index);
    IParamValueQueue*(VST3_CALL* addParameterData)(void* self, const ParamID* id, int32* index);
};
struct IParameterChanges {
    const IParameterChangesMethods* vtbl;
};

// The host's side of the controller: edits made in the plug-in's own editor.
struct IComponentHandlerMethods {
    FUnknownMethods unknown;
    tresult(VST3_CALL* beginEdit)(void* self, ParamID id);
    tresult(VST3_CALL* performEdit)(void* self, ParamID id, ParamValue valueNormalized);
    tresult(VST3_CALL* endEdit)(void* self, ParamID id);
    tresult(VST3_CALL* restartComponent)(void* self, int32 flags);
};
struct IComponentHandler {
    const IComponentHandlerMethods* vtbl;
};

// Method table slots: the position of every method, eight bytes apiece.
constexpr std::size_t slot(int index) { return static_cast<std::size_t>(index) * sizeof(void*); }
static_assert(offsetof(FUnknownMethods, release) ==                       slot(2));
static_assert(offsetof(IPluginBaseMethods, terminate) ==                  slot(4));
static_assert(offsetof(IPluginFactoryMethods, getFactoryInfo) ==          slot(3));
static_assert(offsetof(IPluginFactoryMethods, createInstance) ==          slot(6));
static_assert(offsetof(IPluginFactory2Methods, getClassInfo2) ==          slot(7));
static_assert(offsetof(IPluginFactory3Methods, getClassInfoUnicode) ==    slot(8));
static_assert(sizeof(IPluginFactory3Methods) ==                           slot(10));
static_assert(offsetof(IBStreamMethods, read) ==                          slot(3));
static_assert(sizeof(IBStreamMethods) ==                                  slot(7));
static_assert(offsetof(IComponentMethods, getControllerClassId) ==        slot(5));
static_assert(offsetof(IComponentMethods, setActive) ==                   slot(11));
static_assert(offsetof(IComponentMethods, getState) ==                    slot(13));
static_assert(sizeof(IComponentMethods) ==                                slot(14));
static_assert(offsetof(IAudioProcessorMethods, setBusArrangements) ==     slot(3));
static_assert(offsetof(IAudioProcessorMethods, process) ==                slot(9));
static_assert(sizeof(IAudioProcessorMethods) ==                           slot(11));
static_assert(offsetof(IEditControllerMethods, setComponentState) ==      slot(5));
static_assert(offsetof(IEditControllerMethods, getParamStringByValue) ==  slot(10));
static_assert(offsetof(IEditControllerMethods, setParamNormalized) ==     slot(15));
static_assert(sizeof(IEditControllerMethods) ==                           slot(18));
static_assert(offsetof(IParamValueQueueMethods, getPoint) ==              slot(5));
static_assert(sizeof(IParamValueQueueMethods) ==                          slot(7));
static_assert(offsetof(IParameterChangesMethods, getParameterData) ==     slot(4));
static_assert(sizeof(IParameterChangesMethods) ==                         slot(6));
static_assert(sizeof(IComponentHandlerMethods) ==                         slot(7));

// ---- Module entry points --------------------------------------------------
// GetPluginFactory answers the module's factory with a reference added for
// the caller. Linux hosts call ModuleEntry(handle) after loading and
// ModuleExit() before unloading; Windows hosts may call InitDll and ExitDll.
extern "C" {
using GetFactoryProc = IPluginFactory*(VST3_CALL*)();
using ModuleEntryProc = bool (*)(void* sharedLibraryHandle);
using ModuleExitProc = bool (*)();
using InitDllProc = bool (*)();
using ExitDllProc = bool (*)();
}

}  // namespace vexobit::vst3
