// A registry key file as the input; also the input as a key path, whose file
// name must stay a single safe name.
#include "platform/registry/ulxRegistryKeyFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<ulx::os::SRegistryValue> values;
    if (ulx::os::parseRegistryKeyFile(data, size, values)) {
        // What parses writes back to the same bytes.
        const std::string again = ulx::os::serializeRegistryKeyFile(values);
        if (again.size() != size || again.compare(0, size, reinterpret_cast<const char*>(data), size) != 0)
            std::abort();
    }

    const std::string keyPath(reinterpret_cast<const char*>(data), size);
    const std::string name = ulx::os::registryKeyFileName(keyPath.c_str());
    if (!name.empty() && (name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
                          name.size() > ulx::os::REGISTRY_MAX_FILE_NAME_LENGTH + 4 || name[0] == '.'))
        std::abort();
    return 0;
}
