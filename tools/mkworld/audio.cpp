#include "audio.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "s8b_writer.h"

namespace mkworld {

bool WriteSound(const World &world, const std::string &name, const std::vector<float> &samples,
                int rate) {
  std::vector<int16_t> pcm;
  pcm.reserve(samples.size());
  for (float v : samples) pcm.push_back((int16_t)(std::max(-1.0f, std::min(1.0f, v)) * 30000.0f));
  S8BDesc desc;
  desc.frequency = (uint32_t)rate;
  desc.data = S8BSamples16(pcm);
  if (!S8BWriteFile(world.Path(name), desc)) {
    fprintf(stderr, "mkworld: cannot write %s\n", name.c_str());
    return false;
  }
  return true;
}

}  // namespace mkworld
