// The host's side of the VST3 interfaces the plug-in calls back into: a
// byte stream for state, parameter changes for process(), a component
// handler. Each counts its references, so tests see what the plug-in holds.
// All are plain objects with method tables, like the plug-in's own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "vst3/vst3_abi.h"

namespace vexobit::test::vst3 {

using namespace vexobit::vst3;

// Host objects live on the test's stack: references counted, never freed by
// a release.
class Counted {
public:
    uint32 references() const { return count.load(); }

protected:
    uint32 addReference() { return ++count; }
    uint32 dropReference() { return --count; }

private:
    std::atomic<uint32> count{1};
};

// A stream over bytes in memory. Reads stop at the end; `readChunk` limits
// every read (some hosts hand state over piecewise); `failReads` and
// `failWrites` make the calls answer kResultFalse and move nothing.
class MemoryStream : public IBStream, public Counted {
public:
    MemoryStream();
    explicit MemoryStream(std::vector<std::uint8_t> bytes);

    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    int32 readChunk = 1 << 30;
    bool failReads = false;
    bool failWrites = false;

private:
    static tresult VST3_CALL queryInterface(void* self, const TUID iid, void** obj);
    static uint32 VST3_CALL addRef(void* self);
    static uint32 VST3_CALL release(void* self);
    static tresult VST3_CALL read(void* self, void* buffer, int32 numBytes, int32* numBytesRead);
    static tresult VST3_CALL write(void* self, void* buffer, int32 numBytes, int32* numBytesWritten);
    static tresult VST3_CALL seek(void* self, int64 pos, int32 mode, int64* result);
    static tresult VST3_CALL tell(void* self, int64* pos);
    static const IBStreamMethods methods;
};

// A point of a parameter's automation within one block.
struct Change {
    ParamID id;
    int32 offset;
    ParamValue value;
};

// The parameter changes of one block, grouped into one queue per parameter
// ID in order of first appearance, as hosts group them. Room is reserved up
// front: handing the changes to the plug-in allocates nothing.
class ParameterChanges : public IParameterChanges, public Counted {
public:
    static constexpr int kMaxQueues = 8;
    static constexpr int kMaxPoints = 64;

    ParameterChanges();
    // Adds a point to its parameter's queue (queues and points beyond the
    // room above are a test's mistake and fail it).
    void add(const Change& change);
    void clear();

private:
    class Queue : public IParamValueQueue, public Counted {
    public:
        Queue();
        ParamID id = 0;
        int32 count = 0;
        std::array<int32, kMaxPoints> offsets{};
        std::array<ParamValue, kMaxPoints> values{};

    private:
        static tresult VST3_CALL queryInterface(void* self, const TUID iid, void** obj);
        static uint32 VST3_CALL addRef(void* self);
        static uint32 VST3_CALL release(void* self);
        static ParamID VST3_CALL getParameterId(void* self);
        static int32 VST3_CALL getPointCount(void* self);
        static tresult VST3_CALL getPoint(void* self, int32 index, int32* sampleOffset, ParamValue* value);
        static tresult VST3_CALL addPoint(void* self, int32 sampleOffset, ParamValue value, int32* index);
        static const IParamValueQueueMethods methods;
    };

    static tresult VST3_CALL queryInterface(void* self, const TUID iid, void** obj);
    static uint32 VST3_CALL addRef(void* self);
    static uint32 VST3_CALL release(void* self);
    static int32 VST3_CALL getParameterCount(void* self);
    static IParamValueQueue* VST3_CALL getParameterData(void* self, int32 index);
    static IParamValueQueue* VST3_CALL addParameterData(void* self, const ParamID* id, int32* index);
    static const IParameterChangesMethods methods;

    std::array<Queue, kMaxQueues> queues;
    int32 used = 0;
};

// A component handler that only counts its references and the edits sent.
class ComponentHandler : public IComponentHandler, public Counted {
public:
    ComponentHandler();
    int edits = 0;

private:
    static tresult VST3_CALL queryInterface(void* self, const TUID iid, void** obj);
    static uint32 VST3_CALL addRef(void* self);
    static uint32 VST3_CALL release(void* self);
    static tresult VST3_CALL beginEdit(void* self, ParamID id);
    static tresult VST3_CALL performEdit(void* self, ParamID id, ParamValue value);
    static tresult VST3_CALL endEdit(void* self, ParamID id);
    static tresult VST3_CALL restartComponent(void* self, int32 flags);
    static const IComponentHandlerMethods methods;
};

}  // namespace vexobit::test::vst3
