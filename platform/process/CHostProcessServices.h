#pragma once
// The process services of the machine the player runs on.

#include "platform/process/IProcessServices.h"

namespace ulx {
namespace os {

class CHostProcessServices : public IProcessServices
{
public:
    std::string executablePath() override;
    std::string temporaryFolder() override;
    int runCommand(const char* commandLine) override;
};

} // namespace os
} // namespace ulx
