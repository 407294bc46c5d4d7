#pragma once

class DataFolder;

// Fills a data folder with the demo: generated clips and posters, a catalogue of Vietnamese
// titles, three accounts and the "app_config" documents. Running it again keeps what exists.
class DemoSeed
{
public:
    explicit DemoSeed(const DataFolder &folder);
    void run();

private:
    const DataFolder &m_folder;
};
