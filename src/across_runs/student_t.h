#pragma once

namespace lorvenk::across_runs {

// The quantile of Student's t distribution with `degrees` degrees of freedom (1 or more) at
// the probability p (0 < p < 1): the t with P(T <= t) = p, to about 1e-12.
double student_t_quantile(double p, int degrees);

// P(T <= t) for Student's t distribution with `degrees` degrees of freedom.
double student_t_cdf(double t, int degrees);

} // namespace lorvenk::across_runs
