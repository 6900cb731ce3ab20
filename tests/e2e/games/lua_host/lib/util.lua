util = {}
function util.twice(n) return n * 2 end
