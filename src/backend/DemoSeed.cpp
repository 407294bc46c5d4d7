#include "backend/DemoSeed.h"

#include <stdexcept>

DemoSeed::DemoSeed(const DataFolder &folder)
    : m_folder(folder)
{
}

void DemoSeed::run()
{
    throw std::runtime_error("not built yet");
}
