#pragma once

#include "platform/core/Operation.h"

#include <functional>

namespace platform {

// An operation whose work is a function.
class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void()> block);

    void main() override;

private:
    std::function<void()> m_block;
};

} // namespace platform
