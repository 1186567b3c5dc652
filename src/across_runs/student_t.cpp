#include "across_runs/student_t.h"

#include <cmath>

namespace lorvenk::across_runs {

namespace {

// The continued fraction of the regularized incomplete beta function, by the modified Lentz
// method.
double beta_fraction(double a, double b, double x) {
    constexpr double TINY = 1e-300;
    constexpr double EPS = 1e-16;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    d = std::fabs(d) < TINY ? TINY : d;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= 10000; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 + aa * d;
        d = std::fabs(d) < TINY ? TINY : d;
        c = 1.0 + aa / c;
        c = std::fabs(c) < TINY ? TINY : c;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 + aa * d;
        d = std::fabs(d) < TINY ? TINY : d;
        c = 1.0 + aa / c;
        c = std::fabs(c) < TINY ? TINY : c;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < EPS) {
            break;
        }
    }
    return h;
}

// I_x(a, b), the regularized incomplete beta function, 0 <= x <= 1.
double incomplete_beta(double a, double b, double x) {
    if (x <= 0.0) {
        return 0.0;
    }
    if (x >= 1.0) {
        return 1.0;
    }
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1.0) / (a + b + 2.0)) {
        return front * beta_fraction(a, b, x) / a;
    }
    return 1.0 - front * beta_fraction(b, a, 1.0 - x) / b;
}

} // namespace

double student_t_cdf(double t, int degrees) {
    const double v = degrees;
    const double tail = 0.5 * incomplete_beta(v / 2.0, 0.5, v / (v + t * t)); // P(T > |t|)
    return t >= 0.0 ? 1.0 - tail : tail;
}

double student_t_quantile(double p, int degrees) {
    constexpr double PI = 3.14159265358979323846;
    if (degrees == 1) {
        return std::tan(PI * (p - 0.5));
    }
    if (degrees == 2) {
        return (2.0 * p - 1.0) * std::sqrt(2.0 / (4.0 * p * (1.0 - p)));
    }
    // The quantile lies within that of one degree of freedom; bisection on the distribution.
    double low = -std::fabs(std::tan(PI * (p - 0.5))) - 1.0;
    double high = -low;
    for (int i = 0; i < 200 && high - low > 1e-13 * (1.0 + std::fabs(low)); ++i) {
        const double mid = 0.5 * (low + high);
        (student_t_cdf(mid, degrees) < p ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

} // namespace lorvenk::across_runs
