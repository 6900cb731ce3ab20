// The serialiser's reader over any payload: an object with a field of every kind the save data
// and pack indexes use, and the engine's variable store, read from it. What is read, written and
// read again must give the same bytes: the reader and the writer agree on every value the reader
// can produce.
#include "save/Serializer.h"

#include <cstdlib>
#include <vector>

#include "support/EveryKind.h"
#include "variables/CorvaneVariables.h"

using namespace corvane;

namespace {

// The payload read into a fresh object of each kind, then written again.
std::vector<std::uint8_t> ReadAndWrite(const std::vector<std::uint8_t>& payload) {
    CSerializer reader;
    reader.Open(payload);
    fuzz::CEveryKind everyKind;
    CCorvaneVariables variables;
    reader.Read(1, everyKind);
    reader.Read(2, variables);
    CSerializer writer;
    writer.Write(1, everyKind);
    writer.Write(2, variables);
    return writer.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> once = ReadAndWrite({data, data + size});
    if (ReadAndWrite(once) != once) std::abort();
    return 0;
}
