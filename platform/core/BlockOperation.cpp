/*
 * Runs a stored function as an operation's work; an empty function does nothing.
 */
#include "platform/core/BlockOperation.h"

namespace platform {

BlockOperation::BlockOperation(std::function<void()> block)
    : m_block(std::move(block))
{
}

void BlockOperation::main()
{
    if (m_block)
        m_block();
}

} // namespace platform
