#pragma once

// One step of a biquad section in transposed direct form II, for lane type V: the one form every
// filter of the engine runs (the side chain's high-passes, the K-weighting's shelf and high-pass,
// the bypass path):
//   y = b0 u + s1;   s1 = b1 u - a1 y + s2;   s2 = b2 u - a2 y
// Fused (lane types with fused multiply-add), each new state is two fused operations, the terms
// that wait for y last, so that the chain from sample to sample stays short. A coefficient known
// to be exactly 1 (Biquad::One) costs no product: x times 1 is x exactly.
template <class V>
struct Biquad
{
    struct One
    {
    };

    template <bool Fused, class T, class B0, class B2>
    static T step (T u, B0 b0, T b1, B2 b2, T a1, T a2, T& s1, T& s2) noexcept
    {
        if constexpr (Fused)
        {
            const T y = productPlus (b0, u, s1);
            s1 = V::negMulAdd (a1, y, V::mulAdd (b1, u, s2));
            s2 = V::negMulAdd (a2, y, product (b2, u));
            return y;
        }
        else
        {
            const T y = V::add (product (b0, u), s1);
            s1 = V::add (V::sub (V::mul (b1, u), V::mul (a1, y)), s2);
            s2 = V::sub (product (b2, u), V::mul (a2, y));
            return y;
        }
    }

private:
    template <class T>
    static T product (T c, T x) noexcept { return V::mul (c, x); }

    template <class T>
    static T product (One, T x) noexcept { return x; }

    template <class T>
    static T productPlus (T c, T x, T y) noexcept { return V::mulAdd (c, x, y); }

    template <class T>
    static T productPlus (One, T x, T y) noexcept { return V::add (x, y); }
};
