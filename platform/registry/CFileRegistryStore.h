#pragma once
// The registry as a folder of key files (see ulxRegistryKeyFile.h).
//
// A write reads the key's file, changes one value and writes the whole file
// anew into a temporary file of the same folder, which then replaces the old
// one by a rename: a crash at any moment leaves the old or the new contents,
// never a mix. Writers of several processes take turns on a lock of the
// folder, so none loses another's value.

#include "platform/registry/IRegistryStore.h"

namespace ulx {
namespace os {

class CFileRegistryStore : public IRegistryStore
{
public:
    // Keeps the key files in `folder`, made on the first write.
    explicit CFileRegistryStore(std::string folder);

    bool readValue(const char* keyPath, const char* valueName, std::string& data,
                   ERegistryValueType* type = nullptr) override;
    bool writeValue(const char* keyPath, const char* valueName, ERegistryValueType type,
                    const void* data, s32 size) override;

    const std::string& folder() const { return storeFolder; }

    // The user's store folder: "quindlebox/registry/" below $XDG_CONFIG_HOME
    // when that is an absolute path, else below ~/.config. Empty when the
    // user has no home folder.
    static std::string userStoreFolder();

    // Points in a write at which a test may stop the process.
    enum EWriteStage {
        EWS_TEMPORARY_HALF_WRITTEN,
        EWS_BEFORE_RENAME
    };
    // Called at each stage of every write; null for none. For tests only.
    static void setWriteHookForTesting(void (*hook)(EWriteStage stage));

private:
    std::string storeFolder;
};

} // namespace os
} // namespace ulx
