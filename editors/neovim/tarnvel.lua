-- Neovim's own LSP client started on briefing sources (*.B): put this file
-- in your config (e.g. ~/.config/nvim/lua/) and `require('tarnvel')`.
local M = {}

function M.setup(options)
  options = options or {}
  vim.filetype = vim.filetype or {}
  vim.api.nvim_create_autocmd({ 'BufRead', 'BufNewFile' }, {
    pattern = '*.B',
    callback = function(args)
      vim.bo[args.buf].filetype = 'tarnvel'
      local client = vim.lsp.start_client({
        name = 'tarnvel-lsp',
        cmd = { options.cmd or 'tarnvel-lsp' },
        root_dir = vim.fn.fnamemodify(args.file, ':p:h'),
        init_options = { warnings = options.warnings or {} },
      })
      if client then vim.lsp.buf_attach_client(args.buf, client) end
    end,
  })

  -- :TarnvelPreview opens the live preview of the buffer (the server asks
  -- for it to be shown with window/showDocument; its address is also
  -- echoed), and from then on the cursor is sent as the notification
  -- tarnvel/cursor, so the page shows what the cursor is on.
  vim.api.nvim_create_user_command('TarnvelPreview', function()
    local buf = vim.api.nvim_get_current_buf()
    local uri = vim.uri_from_bufnr(buf)
    for _, client in pairs(vim.lsp.buf_get_clients(buf)) do
      if client.name == 'tarnvel-lsp' then
        client.request('workspace/executeCommand', { command = 'tarnvel.preview', arguments = { uri } },
          function(_, result)
            if result and result.url then print('tarnvel preview: ' .. result.url) end
          end, buf)
        vim.api.nvim_create_autocmd({ 'CursorMoved', 'CursorMovedI' }, {
          buffer = buf,
          callback = function()
            local cursor = vim.api.nvim_win_get_cursor(0)
            local line = vim.api.nvim_buf_get_lines(buf, cursor[1] - 1, cursor[1], false)[1] or ''
            client.notify('tarnvel/cursor', {
              textDocument = { uri = uri },
              position = { line = cursor[1] - 1, character = vim.str_utfindex(line, cursor[2]) },
            })
          end,
        })
      end
    end
  end, {})
end

return M
