// Bringing GL back to a usable state between fuzz rounds, and deleting the GL objects the round
// made, so that every function is reached in a state where it can work and memory stays flat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/argument_generator.h"
#include "tests/fuzz/joined_values.h"

namespace vantor::fuzz {

class GlState {
  public:
    // Records the context's initial state (buffers, viewport) to return to.
    GlState(int width, int height);

    // Ends an open primitive and an open display list, returns to RENDER mode, pops the
    // attribute, client-attribute and matrix stacks, disables client arrays (and points them at
    // nothing) and capabilities,
    // resets pixel store, pixel transfer and the masks, and deletes textures and lists made in
    // the round. Returns what was found not reset afterwards ("" if all is well).
    std::string reset();

    // The capabilities, client states and pixel-store values beyond the named ones that the
    // reset also puts back (null: none).
    void set_accepted_values(const AcceptedValues* accepted) { accepted_ = accepted; }

    // The state the reset leaves that differs from a new context's, as Lua statements.
    static std::string reset_source();

    // Mesa 22.3 crashes in glCopyTexImage1D/2D while the read buffer is NONE (glReadPixels and
    // glCopyPixels raise INVALID_OPERATION instead): after a script set it, put it back.
    void restore_read_buffer_if_none();

    // Mesa 22.3 reads out of bounds in glCopyTexImage*/glCopyTexSubImage* while a pixel-transfer
    // operation is on: a scale or bias, an index shift or offset, MAP_COLOR or MAP_STENCIL.
    static bool pixel_transfer_active();

    // The pixel transfer settings and the zoom as a new context has them.
    static void reset_pixel_transfer();

    // Another context is current (a script closed this one): its frame buffer is cleared as the
    // first one's was, and the objects noted are forgotten.
    void context_replaced();

    // GL objects that scripts may have made; deleted by reset.
    void note_texture(std::uint32_t name);
    void note_list_range(std::uint32_t first, std::int32_t range);

    const KnownObjects& known() const { return known_; }

    // The next name glGenTextures would give (taken and given back at once).
    static std::uint32_t next_texture_name();

    // Drains GL's error flags; returns the first.
    static unsigned drain_errors();

  private:
    int width_;
    int height_;
    int draw_buffer_ = 0;
    int read_buffer_ = 0;
    std::vector<std::uint32_t> textures_;
    std::vector<std::pair<std::uint32_t, std::int32_t>> lists_;
    KnownObjects known_;
    const AcceptedValues* accepted_ = nullptr;
};

}  // namespace vantor::fuzz
