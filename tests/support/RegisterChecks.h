#pragma once

#include "processor/VorlanthusProcessor.h"

#include <gtest/gtest.h>

#include <ostream>

using Register = Register;

inline bool operator==(const Register& a, const Register& b)
{
    return a.used == b.used && a.prog == b.prog && a.var == b.var && a.size == b.size && a.pd == b.pd &&
           a.diff == b.diff && a.rl == b.rl && a.rh == b.rh && a.ro == b.ro && a.rt == b.rt && a.pe == b.pe;
}

inline std::ostream& operator<<(std::ostream& out, const Register& r)
{
    return out << "{used " << r.used << " prog " << r.prog << " var " << r.var << " size " << r.size << " pd "
               << r.pd << " diff " << r.diff << " rl " << r.rl << " rh " << r.rh << " ro " << r.ro << " rt "
               << r.rt << " pe " << r.pe << "}";
}

// A stored register whose every field differs from the default one; `seed` varies it further.
inline Register storedRegister(int seed)
{
    Register r;
    r.used = true;
    r.prog = seed % 6;
    r.var = (seed + 3) % 10;
    r.size = 10 + seed;
    r.pd = 100 + seed;
    r.diff = seed % 2;
    r.rl = 2 - seed % 2;
    r.rh = (seed + 2) % 3;
    r.ro = seed % 2;
    r.rt = 1.3f + 0.7f * (float)seed; // not exact in binary, so the text form must round-trip
    r.pe = false;
    return r;
}

// The file side of a store or clear: change the register, mark it as changed here, write.
inline void storeDirectly(VorlanthusProcessor& processor, int index, const Register& r)
{
    processor.getRegisterBank().store(index, r);
    processor.getRegistersFile().save(processor.getRegisterBank());
}
